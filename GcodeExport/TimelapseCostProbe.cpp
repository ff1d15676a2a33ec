/*
 * Times a short export by noting when its progress reports arrive, on a steady clock started
 * before the exporter is made. The constructor either queues an empty result or starts the
 * exporter, whose handlers feed progress(); that collects one time per frame and passes them to
 * costOf() at the end. Success and failure both go through report(), which calls back at most
 * once.
 */
#include "GcodeExport/TimelapseCostProbe.h"

#include "GcodeRender/GL/OpenGLThreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace stratavue {

TimelapseCostProbe::TimelapseCostProbe(std::shared_ptr<const PrintJob> job, const StudioStyle& studio,
                                       glm::vec2 plateSize, const ExportSettings& settings,
                                       TimelapseExporter::Caption overlay, Measured measured)
    : measured_(std::move(measured)),
      folder_(std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/stratavue-cost-probe-XXXXXX"))),
      start_(Clock::now())
{
    if (!openGLOffTheGuiThread() || !folder_->isValid()) {
        // Told in a later turn, as a measure would be: the caller is not called back from its own call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, gone = gone_] {
                if (!*gone)
                    report(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    const std::filesystem::path destination =
        folder_->filePath(QStringLiteral("probe.") + QString::fromLatin1(fileExtension(settings.format))).toStdString();
    TimelapseExporter::Handlers handlers;
    handlers.progress = [this, folder = folder_](const ExportProgress& value) {
        static_cast<void>(folder);
        progress(value);
    };
    handlers.failed = [this, folder = folder_](std::exception_ptr) {
        static_cast<void>(folder);
        report(std::nullopt);
    };
    exporter_ = std::make_unique<TimelapseExporter>(std::move(job), studio, plateSize, settings, destination,
                                                    std::move(overlay), std::move(handlers),
                                                    std::vector<double>(probeSample.begin(), probeSample.end()));
}

// Covers the call the constructor may have queued, which captures this and would otherwise run on
// a destroyed probe.
TimelapseCostProbe::~TimelapseCostProbe() { *gone_ = true; }

TimelapseCost TimelapseCostProbe::costOf(const std::vector<Seconds>& framesWrittenAt, Seconds finishedAt)
{
    TimelapseCost cost;
    // Without a frame time nothing can be split, so the whole duration counts as set-up.
    if (framesWrittenAt.empty()) {
        cost.setUp = finishedAt;
        return cost;
    }
    cost.setUp = framesWrittenAt.front();
    // Frames at 2, 3, 4, 5 and 6 s, finished at 7 s, give setUp 2, perFrame (6 - 2) / 4 = 1 and
    // finish 1. A single frame leaves perFrame at 0.
    if (framesWrittenAt.size() >= 2)
        cost.perFrame = std::max(Seconds{0.0}, framesWrittenAt.back() - framesWrittenAt.front()) /
                        static_cast<double>(framesWrittenAt.size() - 1);
    cost.finish = std::max(Seconds{0.0}, finishedAt - framesWrittenAt.back());
    return cost;
}

void TimelapseCostProbe::progress(const ExportProgress& value)
{
    const Seconds since = Clock::now() - start_;
    if (value.stage == ExportProgress::Stage::rendering)
        framesWrittenAt_.push_back(since);
    if (value.stage == ExportProgress::Stage::finished) {
        // A failed removal does not keep the result from being reported.
        std::error_code ignored;
        std::filesystem::remove(value.file, ignored);
        // Stays last: the handler may destroy this probe, so no member may be touched afterwards.
        report(costOf(framesWrittenAt_, since));
    }
}

void TimelapseCostProbe::report(std::optional<TimelapseCost> cost)
{
    if (!measured_)
        return;
    // The handler may destroy the probe: it runs from a copy.
    const Measured call = std::exchange(measured_, nullptr);
    call(cost);
}

} // namespace stratavue
