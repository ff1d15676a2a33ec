/*
 * Builds a ready player for tests, either from a G-code file streamed into the scene or from a job
 * made in memory, and supplies a simple box-shaped job for the second way. In both ways the scene
 * is filled first, the job then becomes shared and constant, and the controller comes last because
 * it is built over both.
 */
#include "PlayerFixture.h"

#include "tests/support/JobFactory.h"
#include "tests/support/TestArtifacts.h"

#include "tests/GcodeRender/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace stratavue::test {

namespace {

std::unique_ptr<PlayerController> makeController(const std::shared_ptr<const PrintJob>& job, PlayerScene& scene,
                                                 StudioSettings& settings)
{
    return std::make_unique<PlayerController>(job, scene, settings);
}

} // namespace

PlayerFixture::PlayerFixture(const std::string& fixtureName)
{
    const std::filesystem::path file = fixturePath(fixtureName);
    if (!std::filesystem::exists(file)) {
        // A missing file gives an empty job, so `job` and `controller` are still non-null after
        // construction.
        job = std::make_shared<const PrintJob>();
    } else {
        job = std::make_shared<const PrintJob>(streamIntoScene(file, *scene, glm::vec2(250.0f, 210.0f)));
    }
    controller = makeController(job, playerScene, settings);
}

PlayerFixture::PlayerFixture(PrintJob made)
{
    PrintHeader header;
    header.layerHeight = 0.2f;
    scene->load(header, glm::vec2(250.0f, 210.0f));
    for (const Layer& layer : made.layers)
        scene->append(layer);
    // Must come before the move below, which empties `made`.
    scene->finishLoading(made);
    job = std::make_shared<const PrintJob>(std::move(made));
    controller = makeController(job, playerScene, settings);
}

PrintJob boxJob(float fromX, float toX, int layers)
{
    std::vector<Layer> made;
    for (int i = 0; i < layers; ++i) {
        const float z = 0.2f * float(i + 1);
        std::vector<Segment> segments;
        for (int row = 0; row <= 10; ++row) {
            // With `fromX` 0 and `toX` 10 each of the 11 rows extrudes 0.05 * 10 = 0.5 mm; `toX`
            // must exceed `fromX` for the amount to be positive.
            segments.push_back(moveBetween({fromX, float(row), z}, {toX, float(row), z}, SegmentKind::perimeterOuter,
                                           1800.0f, 0.05f * (toX - fromX)));
        }
        made.push_back(layerAt(i, z, std::move(segments), Seconds(10.0 * i)));
    }
    PrintJob job = jobOfLayers(std::move(made));
    job.bounds = boundsOfMoves(job.layers);
    job.estimatedDuration = Seconds(10.0 * layers);
    job.durationSource = PrintJob::DurationSource::slicer;
    job.layerHeight = 0.2;
    return job;
}

} // namespace stratavue::test
