/*
 * Runs the engine on a parsed print through the repository interface and checks how a run ends:
 * the progress elements close with Finished, and a stopped run throws Cancelled.
 */
#include "tests/StratavueModel/DocumentTestSupport.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeParser.h"
#include "Stratavue/Analysis/AnalysisRepository.h"

#include <gtest/gtest.h>

namespace stratavue {
namespace {

TEST(EngineAnalysisRepository, StreamsTheEnginesRunFinishedLast)
{
    const auto path = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    const auto job = std::make_shared<const PrintJob>(GcodeParser().parseSynchronously(path, {}));
    const EngineAnalysisRepository repository;
    const AnalysisRepository& runner = repository;
    std::vector<AnalysisProgress> elements;
    runner.analyze(job, MaterialProfile::builtIn().front(),
                   [&](const AnalysisProgress& progress) { elements.push_back(progress); }, {});
    ASSERT_FALSE(elements.empty());
    EXPECT_TRUE(std::holds_alternative<AnalysisProgress::Finished>(elements.back().value));

    // The stop is requested before the call, so the throw does not depend on how fast the engine
    // gets through the print.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(runner.analyze(
                     job, MaterialProfile::builtIn().back(), [](const AnalysisProgress&) {}, stop.get_token()),
                 Cancelled);
}

} // namespace
} // namespace stratavue
