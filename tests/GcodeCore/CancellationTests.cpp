// Library calls whose cost grows with the file stop when asked: each throws Cancelled once its
// stop token is requested, and gives its result without one.

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeInsertionWriter.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintAnalysis.h"
#include "GcodeCore/ZipArchive.h"

#include "tests/GcodeCore/ArchiveBuilder.h"
#include "tests/GcodeCore/GcodeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace stratavue;

namespace {

// Twelve layers of a square, each after its own layer marker.
std::string layeredGcode()
{
    // The M83 line makes extrusion relative, so each E1 below feeds one more millimetre instead of
    // naming the same position again. The four moves of a layer end at X0 Y0, where the next layer
    // starts.
    std::string text = "G28\nM83\nG1 F1800\n";
    for (int layer = 0; layer < 12; ++layer) {
        const std::string z = std::to_string(0.2 * (layer + 1));
        text += ";LAYER_CHANGE\n;Z:" + z + "\nG1 Z" + z + "\n";
        text += "G1 X10 Y0 E1\nG1 X10 Y10 E1\nG1 X0 Y10 E1\nG1 X0 Y0 E1\n";
    }
    return text;
}

} // namespace

TEST(Cancellation, CallsThatGrowWithTheFileStopWhenAsked)
{
    const std::string gcode = layeredGcode();
    const PrintJob job = stratavue::testing::parseText(gcode);
    ASSERT_EQ(job.layers.size(), 12u);
    const auto source = stratavue::testing::bytesOf(gcode);
    // The plan, the source bytes and the job must describe the same text, since the writer is
    // given all three together. Its one insertion names layer 3, which the twelve parsed layers
    // contain.
    const std::vector<LayerInsertion> plan{{3, LayerInsertion::Action::filamentChange()}};
    const auto archive = stratavue::testing::buildArchive({{.name = "plate_1.gcode", .content = gcode}});

    struct Case {
        const char* name;
        std::function<void(std::stop_token)> call;
    };
    // The lambdas capture the inputs by reference, so those locals must outlive the loop below.
    // Results are cast to void because only throwing or not throwing is checked.
    const Case cases[] = {
        {"kinematics", [&](std::stop_token stop) { (void)MotionKinematics::schedule(job, {}, stop); }},
        {"anomalies", [&](std::stop_token stop) { (void)PrintAnalysis::anomalies(job, {}, stop); }},
        {"insertion writer", [&](std::stop_token stop) { (void)GcodeInsertionWriter::apply(plan, source, job, stop); }},
        {"ZIP extraction",
         [&](std::stop_token stop) {
             // Each call opens an archive of its own, so the stopped run starts with nothing left
             // over from the run that finished.
             ZipArchive zip(archive);
             (void)zip.data(zip.entries().front(), stop);
         }},
        {"raw DEFLATE",
         [&](std::stop_token stop) {
             (void)ZipArchive::inflate(stratavue::testing::byteVectorOf(stratavue::testing::rawDeflate(gcode)),
                                       std::int64_t(gcode.size()), stop);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty braces give a default stop token, which has no stop source behind it and so can
        // never be requested.
        EXPECT_NO_THROW(c.call({}));
        std::stop_source stop;
        // The stop is requested before the call begins, so the outcome hangs on no timing or
        // thread: a call passes if it looks at its token at least once on the way.
        stop.request_stop();
        EXPECT_THROW(c.call(stop.get_token()), Cancelled);
    }
}
