/*
 * Checks the stage between a parse and its receiver: the parse reports values through a callback,
 * completed layers are prepared, and the values are handed on in the order they were reported.
 * Each test gives run() a parse, a preparer and a delivery function, and looks at the outcome once
 * run() has returned or thrown. Besides the normal order they cover layers left unprepared, a
 * parse that throws and a delivery that throws.
 */
#include "Stratavue/Model/LayerPreparingStream.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ParseError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace stratavue;

namespace {

// What a prepared layer carries here: the running segment count it was prepared with.
struct CountedLayer final : DocumentScene::PreparedLayer {
    explicit CountedLayer(std::int64_t through) : segmentsThroughLayer(through) {}
    // Includes the layer itself: layers of 1, 2 and 3 segments carry 1, 3 and 6.
    std::int64_t segmentsThroughLayer;
};

// The segments are default-constructed, since these tests look only at how many there are.
Layer layerOf(int segments)
{
    Layer layer;
    layer.segments = SegmentList(std::vector<Segment>(std::size_t(segments)));
    return layer;
}

// Exactly 13 segments makes the preparation fail. The table below uses 1 to 7 per layer, so its
// cases do not trip it.
const DocumentScene::LayerPreparer countingPreparer =
    [](const PrintHeader&, const Layer& layer,
       std::int64_t through) -> std::shared_ptr<const DocumentScene::PreparedLayer> {
    if (layer.segments.size() == 13)
        throw std::runtime_error("a layer that cannot be prepared");
    return std::make_shared<const CountedLayer>(through);
};

} // namespace

TEST(LayerPreparingStream, DeliversEveryValueInOrderWithItsLayerPrepared)
{
    struct Case {
        std::string name;
        int layers;
        bool header;
    };
    const std::vector<Case> cases{{"a few layers", 5, true},
                                  {"more layers than a batch and than the queue holds", 3000, true},
                                  {"layers without a header are not prepared", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LayerPreparingStream::Value> delivered;
        LayerPreparingStream::run(
            [&](const ProgressCallback& report) {
                if (c.header)
                    report(ParseProgress{ParseProgress::HeaderReady{}});
                for (int i = 0; i < c.layers; ++i) {
                    // The index doubles as the bytes read, so each delivered pair can be matched
                    // to the layer it was reported with.
                    report(ParseProgress{ParseProgress::Reading{i, c.layers, i}});
                    report(ParseProgress{ParseProgress::LayerCompleted{layerOf(1 + i % 7)}});
                }
            },
            countingPreparer, [&](LayerPreparingStream::Value value) { delivered.push_back(std::move(value)); });
        // Two values for each layer and one for the header: 5 layers give 11, 3000 give 6001, and
        // 3 without a header give 6.
        ASSERT_EQ(delivered.size(), std::size_t(c.layers * 2 + (c.header ? 1 : 0)));
        // Steps over the header, so the pairs start at 1, 3, 5 and so on, or at 0 without one.
        std::size_t next = c.header ? 1 : 0;
        std::int64_t through = 0;
        for (int i = 0; i < c.layers; ++i, next += 2) {
            const auto* reading = std::get_if<ParseProgress::Reading>(&delivered[next].progress.value);
            ASSERT_NE(reading, nullptr);
            EXPECT_EQ(reading->bytesRead, i);
            const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&delivered[next + 1].progress.value);
            ASSERT_NE(completed, nullptr);
            EXPECT_EQ(completed->layer.segments.size(), std::size_t(1 + i % 7));
            // Rebuilds the running count on its own: five layers give 1, 3, 6, 10 and 15.
            through += 1 + i % 7;
            // The cast of a null pointer is null, so a layer that was not prepared shows up as
            // nullptr here.
            const auto* prepared = dynamic_cast<const CountedLayer*>(delivered[next + 1].prepared.get());
            if (c.header) {
                ASSERT_NE(prepared, nullptr);
                EXPECT_EQ(prepared->segmentsThroughLayer, through);
            } else {
                EXPECT_EQ(prepared, nullptr);
            }
        }
    }
}

TEST(LayerPreparingStream, ALayerThatCannotBePreparedArrivesUnprepared)
{
    std::vector<LayerPreparingStream::Value> delivered;
    LayerPreparingStream::run(
        [](const ProgressCallback& report) {
            report(ParseProgress{ParseProgress::HeaderReady{}});
            report(ParseProgress{ParseProgress::LayerCompleted{layerOf(13)}});
            report(ParseProgress{ParseProgress::LayerCompleted{layerOf(2)}});
        },
        countingPreparer, [&](LayerPreparingStream::Value value) { delivered.push_back(std::move(value)); });
    // The header is value 0. The layer that failed keeps its place at 1, and the failure does not
    // stop the next one from being prepared.
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[1].prepared, nullptr);
    EXPECT_NE(delivered[2].prepared, nullptr);
}

TEST(LayerPreparingStream, TheParsesFailureFollowsWhatCameBeforeIt)
{
    int delivered = 0;
    EXPECT_THROW(LayerPreparingStream::run(
                     [](const ProgressCallback& report) {
                         report(ParseProgress{ParseProgress::HeaderReady{}});
                         for (int i = 0; i < 200; ++i)
                             report(ParseProgress{ParseProgress::LayerCompleted{layerOf(2)}});
                         throw ParseError::unreadable("broken.gcode");
                     },
                     countingPreparer, [&](LayerPreparingStream::Value) { ++delivered; }),
                 ParseError);
    // One header and 200 layers: the error reaches the caller only after all of them were
    // delivered.
    EXPECT_EQ(delivered, 201);
}

TEST(LayerPreparingStream, AFailingDeliveryStopsTheParse)
{
    // Atomic because the parse may run on a different thread from the one that called run().
    std::atomic<bool> parseStopped = false;
    EXPECT_THROW(LayerPreparingStream::run(
                     [&](const ProgressCallback& report) {
                         try {
                             // Far more than the queue holds: the parse waits for room, then is told to stop.
                             for (int i = 0; i < 1'000'000; ++i)
                                 report(ParseProgress{ParseProgress::LayerCompleted{layerOf(1)}});
                         } catch (const Cancelled&) {
                             // The report callback itself throws Cancelled into the parse, which
                             // is how a parse waiting for room learns that it must end.
                             parseStopped = true;
                             throw;
                         }
                     },
                     countingPreparer,
                     [](LayerPreparingStream::Value) { throw std::runtime_error("the receiver went away"); }),
                 std::runtime_error);
    // The caller gets the delivery's own error, not the Cancelled it caused. Reading the flag here
    // also requires that the parse has unwound before run() throws.
    EXPECT_TRUE(parseStopped);
}
