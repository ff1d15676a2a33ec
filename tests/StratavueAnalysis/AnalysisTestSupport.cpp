#include "AnalysisTestSupport.h"

#include "GcodeCore/Cancelled.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>

namespace stratavue::test {

namespace {

// The application of the whole program, made before any test. It is left to the end of the
// process: unloading the OpenGL driver it loaded would leave the driver's own allocations behind.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Drawing needs the real X server when there is one (OpenGL for the report's snapshot).
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
        ensureApplicationUntilExit();
    }
    void TearDown() override
    {
        // The OpenGL driver's threads of the last off-screen context end on their own time; the
        // leak check at exit must not stop the world while they are half gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        QThread::msleep(200);
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

Step examined(int layer, int count)
{
    return Step{AnalysisProgress{AnalysisProgress::Examined{layer, count}}, {}, false};
}
Step found(const Risk& risk) { return Step{AnalysisProgress{AnalysisProgress::Found{risk}}, {}, false}; }
Step finished(const AnalysisReport& report)
{
    // Filled in place: GCC 12's optimiser takes the temporary's copy for a delete of a stack object.
    Step step;
    step.element.emplace(AnalysisProgress::Finished{report});
    return step;
}
Step failure(std::string text) { return Step{std::nullopt, std::move(text), false}; }
Step gate() { return Step{std::nullopt, std::nullopt, true}; }

void ScriptedRepository::analyze(std::shared_ptr<const PrintJob>, const MaterialProfile&,
                                 const AnalysisProgressCallback& onProgress, std::stop_token stop) const
{
    for (const Step& step : script_) {
        if (step.gate) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, stop, [&] { return open_; });
        }
        if (stop.stop_requested())
            throw Cancelled();
        if (step.error)
            throw std::runtime_error(*step.error);
        if (step.element)
            onProgress(*step.element);
    }
}

void ScriptedRepository::release()
{
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
}

Risk makeRisk(Severity severity, int first, int last, RiskKind kind, std::int32_t sourceLine, double measure,
              double threshold)
{
    Risk risk;
    risk.id = Uuid::random();
    risk.kind = kind;
    risk.severity = severity;
    risk.layerRange = {first, last < 0 ? first : last};
    risk.sourceLine = sourceLine;
    risk.measure = measure;
    risk.threshold = threshold;
    return risk;
}

AnalysisReport makeReport(std::vector<Risk> risks, const MaterialProfile& profile, bool degraded)
{
    return AnalysisReport(Uuid::random(), "part.gcode", profile, std::move(risks), degraded,
                          std::chrono::duration<double>(0.1));
}

} // namespace stratavue::test
