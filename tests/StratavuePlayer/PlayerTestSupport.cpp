#include "PlayerTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace stratavue::test {

namespace {

QApplication* application = nullptr;

// Ends the application after the last test, while everything it uses is still alive.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete application;
        application = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance()) {
        return;
    }
    static int argc = 1;
    static char name[] = "StratavuePlayerTests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    application = new QApplication(argc, argv);
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

TestSettings::TestSettings()
    : store(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    , settings(store, keys)
{
}

Segment segment(float fromX, float toX, float z, float feedrate, float extrusion, std::int32_t sourceLine)
{
    Segment s;
    s.from = glm::vec3(fromX, 0.0f, z);
    s.to = glm::vec3(toX, 0.0f, z);
    s.kind = SegmentKind::perimeterOuter;
    s.feedrate = feedrate;
    s.extrusion = extrusion;
    s.sourceLine = sourceLine;
    return s;
}

std::shared_ptr<const PrintJob> makeJob(const std::vector<LayerPlan>& plans, double estimatedDuration)
{
    auto job = std::make_shared<PrintJob>();
    job->source = "/tmp/made-up.gcode";
    job->estimatedDuration = Seconds{estimatedDuration};
    job->filament.material = FilamentInfo::Material::pla;
    int id = 0;
    for (const LayerPlan& plan : plans) {
        Layer layer;
        layer.id = id++;
        layer.z = plan.z;
        layer.startTime = Seconds{plan.startTime};
        layer.segments = SegmentList(plan.segments);
        for (const Segment& s : plan.segments) {
            job->bounds.expand(s.from);
            job->bounds.expand(s.to);
            job->filamentLength += s.extrusion;
        }
        job->layers.push_back(std::move(layer));
    }
    return job;
}

std::shared_ptr<const PrintJob> evenJob(int count, int segmentsPerLayer, double estimatedDuration)
{
    std::vector<LayerPlan> plans;
    for (int i = 0; i < count; ++i) {
        LayerPlan plan;
        plan.startTime = estimatedDuration * i / count;
        plan.z = 0.2 * (i + 1);
        for (int s = 0; s < segmentsPerLayer; ++s) {
            plan.segments.push_back(segment(float(s), float(s + 1), float(plan.z), 3000.0f, 1.0f, i * 1000 + s + 1));
        }
        plans.push_back(std::move(plan));
    }
    return makeJob(plans, estimatedDuration);
}

} // namespace stratavue::test
