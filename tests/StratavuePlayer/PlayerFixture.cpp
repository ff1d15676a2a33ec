#include "PlayerFixture.h"

#include "tests/support/TestArtifacts.h"

#include "GcodeCore/GcodeParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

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
        job = std::make_shared<const PrintJob>();
    } else {
        PrintJob read = GcodeParser{}.parseSynchronously(file, [&](const ParseProgress& progress) {
            std::visit(
                [&](const auto& element) {
                    using Element = std::decay_t<decltype(element)>;
                    if constexpr (std::is_same_v<Element, ParseProgress::HeaderReady>) {
                        scene->load(element.header, glm::vec2(250.0f, 210.0f));
                    } else if constexpr (std::is_same_v<Element, ParseProgress::LayerCompleted>) {
                        scene->append(element.layer);
                    }
                },
                progress.value);
        });
        scene->finishLoading(read);
        job = std::make_shared<const PrintJob>(std::move(read));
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
    scene->finishLoading(made);
    job = std::make_shared<const PrintJob>(std::move(made));
    controller = makeController(job, playerScene, settings);
}

PrintJob boxJob(float fromX, float toX, int layers)
{
    PrintJob job;
    for (int i = 0; i < layers; ++i) {
        const float z = 0.2f * float(i + 1);
        std::vector<Segment> segments;
        for (int row = 0; row <= 10; ++row) {
            Segment s;
            s.kind = SegmentKind::perimeterOuter;
            s.from = {fromX, float(row), z};
            s.to = {toX, float(row), z};
            s.feedrate = 1800.0f;
            s.extrusion = 0.05f * (toX - fromX);
            segments.push_back(s);
            job.bounds.expand(s.from);
            job.bounds.expand(s.to);
        }
        Layer layer;
        layer.id = i;
        layer.z = z;
        layer.startTime = Seconds(10.0 * i);
        layer.segments = SegmentList(std::move(segments));
        job.layers.push_back(std::move(layer));
    }
    job.estimatedDuration = Seconds(10.0 * layers);
    job.durationSource = PrintJob::DurationSource::slicer;
    job.layerHeight = 0.2;
    return job;
}

} // namespace stratavue::test
