/*
 * Runs the analysis engine over one real sliced cube and checks what it streams to its callback,
 * what it reports at the end and what it caches. A Stream records the progress elements of one
 * analyze call, sorts them into examined layers, found risks and the finish, and the tests read it
 * once the call has returned. The first test compares a run on one thread with a run on eight; the
 * second stops a run midway, then uses the same engine for a full run and a cached one. Both share
 * the one parsed job.
 */
#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeParser.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stop_token>
#include <tuple>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

std::shared_ptr<const PrintJob> prusaCube()
{
    // A function-local static, so the file is parsed on the first call and later calls get the
    // same job. It is const because the tests share it.
    static const auto job = std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(
        test::fixturePath("cube-prusaslicer-0.2mm.gcode"), [](const ParseProgress&) {}));
    return job;
}

// What one analyze call delivered. The callback captures this Stream by pointer and appends
// without a lock, so the Stream must stay where it is until the call returns, and the engine must
// deliver one element at a time.
struct Stream {
    std::vector<AnalysisProgress> elements;
    std::vector<int> examined;
    std::vector<Risk> found;
    int finished = 0;
    bool foundAfterFinished = false;
    const AnalysisReport* report = nullptr;

    AnalysisProgressCallback callback()
    {
        return [this](const AnalysisProgress& progress) {
            elements.push_back(progress);
            if (const auto* e = std::get_if<AnalysisProgress::Examined>(&progress.value)) {
                examined.push_back(e->layerIndex);
                // 100 is the cube's layer count, which ties Stream to this fixture.
                EXPECT_EQ(e->layerCount, 100);
            } else if (const auto* f = std::get_if<AnalysisProgress::Found>(&progress.value)) {
                // Latches: one risk delivered after the finish keeps the flag set for the rest of
                // the run.
                foundAfterFinished = foundAfterFinished || finished > 0;
                found.push_back(withoutId(f->risk));
            } else {
                ++finished;
            }
        };
    }
    const AnalysisReport& finishedReport() const
    {
        // Valid only when the last element is Finished: std::get throws on another alternative,
        // and back() needs a non-empty list. The reference points into elements, so it lasts until
        // that vector changes.
        return std::get<AnalysisProgress::Finished>(elements.back().value).report;
    }
};

std::vector<Risk> stripped(std::vector<Risk> risks)
{
    for (auto& risk : risks) {
        risk = withoutId(std::move(risk));
    }
    return risks;
}

// Found risks compared as a collection: chunks may finish in another order.
std::vector<Risk> sortedRisks(std::vector<Risk> risks)
{
    std::sort(risks.begin(), risks.end(), [](const Risk& a, const Risk& b) {
        // std::sort is not stable, so the key has to tell differing risks apart; with layer and
        // kind alone, two risks of one kind on one layer could land in either order and fail the
        // comparison.
        return std::tuple(a.layerRange.lower, a.kind, a.sourceLine, a.measure, a.layerRange.upper) <
               std::tuple(b.layerRange.lower, b.kind, b.sourceLine, b.measure, b.layerRange.upper);
    });
    return risks;
}

} // namespace

// The PrusaSlicer cube (100 layers: chunks of 32, 32, 32 and 4) with the PLA profile, and
// with a strict profile under which most layers carry risks, so the comparison has matter.
TEST(RealFileEngine, StreamAndReportAreTheSameOnOneAndEightThreads)
{
    const auto job = prusaCube();
    ASSERT_EQ(job->layers.size(), 100u);
    const MaterialProfile strict{"custom", 20.0, 2.0, 50.0, 60.0, 20.0, 2.0};
    for (const auto& profile : {MaterialProfile::pla(), strict}) {
        SCOPED_TRACE(profile.id);
        // Both streams exist before the first callback is made; growing the vector in the loop
        // would move a Stream whose address a callback holds.
        std::vector<Stream> streams(2);
        const int threadCounts[2] = {1, 8};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(threadCounts[i]);
            // Each thread count gets an engine of its own, since a cached report would arrive as a
            // single element with nothing examined.
            AnalysisEngine engine(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(),
                                  AnalysisEngine::threadScheduler(threadCounts[i]));
            auto& stream = streams[std::size_t(i)];
            engine.analyze(job, profile, stream.callback());

            // One progress element per chunk, counting whole chunks, rising to the last layer.
            ASSERT_EQ(stream.examined.size(), 4u);
            // Looks for a neighbouring pair whose left value is not smaller than the right;
            // finding none means the indices rise strictly.
            EXPECT_TRUE(std::adjacent_find(stream.examined.begin(), stream.examined.end(), std::greater_equal<>{}) ==
                        stream.examined.end());
            EXPECT_EQ(stream.examined.back(), 99);
            for (const int index : stream.examined) {
                // The index is the number of layers done less one, and the short chunk may finish
                // at any point. Finishing last it gives 31, 63, 95, 99; finishing first, 3, 35,
                // 67, 99. Hence the second test, which takes the four layers off: 35 + 1 - 4 = 32.
                EXPECT_TRUE((index + 1) % 32 == 0 || (index + 1 - 4) % 32 == 0) << index;
            }
            EXPECT_EQ(stream.finished, 1);
            EXPECT_FALSE(stream.foundAfterFinished);
            ASSERT_TRUE(std::holds_alternative<AnalysisProgress::Finished>(stream.elements.back().value));
            const auto& report = stream.finishedReport();
            EXPECT_FALSE(report.isDegraded);
            EXPECT_EQ(report.source, job->source);
            EXPECT_EQ(report.profile, profile);
            // Consolidation merges found risks, so the report can hold fewer than were streamed
            // but not more.
            EXPECT_LE(report.risks.size(), stream.found.size());
            EXPECT_EQ(report.score, AnalysisReport::scoreFor(report.risks));
            if (profile == MaterialProfile::pla()) {
                for (const auto& risk : report.risks) {
                    EXPECT_FALSE(risk.kind == RiskKind::bridge || risk.kind == RiskKind::island) << toString(risk.kind);
                }
            }
        }
        const auto& one = streams[0].finishedReport();
        const auto& eight = streams[1].finishedReport();
        EXPECT_EQ(one.score, eight.score);
        // The report must agree in order too, while the found risks on the next line are sorted
        // first because their order depends on which chunk ends sooner.
        EXPECT_EQ(stripped(one.risks), stripped(eight.risks));
        EXPECT_EQ(sortedRisks(streams[0].found), sortedRisks(streams[1].found));
        EXPECT_EQ(streams[0].elements.size(), streams[1].elements.size());
        if (profile == strict) {
            EXPECT_GT(one.risks.size(), 2u);
            EXPECT_GT(streams[0].found.size(), one.risks.size()); // merged across chunk borders
        }

        std::cout << "PrusaSlicer cube, " << profile.id << ": score " << one.score << ", " << one.risks.size()
                  << " risks (" << one.count(Severity::critical) << " critical, " << one.count(Severity::warning)
                  << " warning, " << one.count(Severity::info) << " info), " << streams[0].found.size()
                  << " found elements\n";
        for (const auto& risk : one.risks) {
            std::cout << "  " << toString(risk.severity) << ' ' << toString(risk.kind) << " layers "
                      << risk.layerRange.lower << "-" << risk.layerRange.upper << " measure " << risk.measure << '\n';
        }
    }
}

TEST(RealFileEngine, CancelledMidwayLeavesTheCacheEmptyAndASecondCallIsServedFromTheCache)
{
    const auto job = prusaCube();
    AnalysisEngine engine;
    std::stop_source stop;
    int delivered = 0;
    int afterStop = 0;
    EXPECT_THROW(engine.analyze(
                     job, MaterialProfile::pla(),
                     [&](const AnalysisProgress& progress) {
                         // Counted before the stop is requested below, so the call that requests
                         // it does not count itself; anything above zero is a delivery after the
                         // stop.
                         afterStop += stop.stop_requested() ? 1 : 0;
                         ++delivered;
                         if (std::holds_alternative<AnalysisProgress::Examined>(progress.value)) {
                             stop.request_stop();
                         }
                     },
                     stop.get_token()),
                 Cancelled);
    EXPECT_GE(delivered, 1);
    EXPECT_EQ(afterStop, 0);
    // A stopped run must leave no partial report behind, or the next call would be served from it.
    EXPECT_TRUE(engine.cachedKeys().empty());

    Stream first;
    engine.analyze(job, MaterialProfile::pla(), first.callback());
    // Four progress elements show that the engine really analysed again after the cancelled run.
    ASSERT_EQ(first.examined.size(), 4u);
    ASSERT_EQ(engine.cachedKeys().size(), 1u);

    Stream second;
    engine.analyze(job, MaterialProfile::pla(), second.callback());
    // From the cache comes a single element, Finished. Its id and duration match the first run's,
    // which a fresh analysis would not be expected to repeat.
    ASSERT_EQ(second.elements.size(), 1u);
    EXPECT_EQ(second.finishedReport().id, first.finishedReport().id);
    EXPECT_EQ(second.finishedReport().duration, first.finishedReport().duration);
    EXPECT_EQ(second.finishedReport().risks, first.finishedReport().risks);
}
