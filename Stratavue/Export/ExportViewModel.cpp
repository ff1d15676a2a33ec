/*
 * Holds the export sheet's state and runs up to two repository tasks: the export in task_ and a
 * cost measure in probe_, each stopped by destroying it. The stage is not stored but derived from
 * the exporting flag, the progress and the failure, whose setters emit the signals, so the order
 * in which they are set decides what listeners see. Once measureCosts has supplied the inputs,
 * changes of mode or settings restart a timer, and a probe may start when they rest. Starting an
 * export ends the previous export and any probe.
 */
#include "Stratavue/Export/ExportViewModel.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/SameFile.h"
#include "Stratavue/Desktop/SystemActivity.h"
#include "Stratavue/Export/EngineExportRepository.h"

#include <QString>
#include <QTimer>

#include <algorithm>

namespace stratavue {

namespace {

ExportSettings defaultSettings(const PrintJob& job)
{
    using namespace std::chrono_literals;
    ExportSettings settings;
    settings.preset = ExportPreset::portrait;
    settings.format = ExportFormat::h264;
    settings.resolution = {1080, 1920};
    settings.duration = 15s;
    settings.frameRate = 30;
    settings.cameraMotion = CameraMotion::orbit(180);
    const auto layers = static_cast<std::int64_t>(job.layers.size());
    // First to last layer index: 150 layers give 0 to 149. The max keeps a job without layers at 0
    // to 0 instead of ending at -1.
    settings.layerRange = {0, std::max<std::int64_t>(layers - 1, 0)};
    settings.hidesTravels = true;
    settings.showsPrintHead = false;
    settings.burnsInOverlay = true;
    settings.apply(ExportPreset::portrait);
    return settings;
}

} // namespace

ExportViewModel::ExportViewModel(const PrintJob& job, std::unique_ptr<ExportRepository> repository, QObject* parent)
    : QObject(parent), settings_(defaultSettings(job)),
      repository_(repository ? std::move(repository) : std::make_unique<EngineExportRepository>()),
      settle_(new QTimer(this))
{
    settle_->setSingleShot(true);
    settle_->setInterval(settleDelay);
    connect(settle_, &QTimer::timeout, this, &ExportViewModel::startCostProbe);
}

ExportViewModel::~ExportViewModel()
{
    // The export belongs to the sheet: it stops with it and leaves no file.
    task_.reset();
    // Both tasks go while the other members are still alive, so their handlers cannot reach a
    // half-destroyed model.
    probe_.reset();
}

// An unchanged value emits nothing, so a control that writes back what it was just shown starts no
// signal loop. The value is stored before the signal, as slots read it from the model.
void ExportViewModel::setMode(Mode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    emit modeChanged();
    measureWhenSettled();
}

// Starts no measure: the cost estimate concerns video settings only.
void ExportViewModel::setCardSize(PrintCard::Size size)
{
    if (size == cardSize_)
        return;
    cardSize_ = size;
    emit cardSizeChanged();
}

void ExportViewModel::setSettings(const ExportSettings& settings)
{
    if (settings == settings_)
        return;
    settings_ = settings;
    emit settingsChanged();
    measureWhenSettled();
}

// The order of the tests is the rule: running hides any earlier outcome, and a finished file comes
// before a failure. Code that reports a failure must therefore clear the progress too.
ExportViewModel::Stage ExportViewModel::stage() const
{
    if (isExporting_)
        return {Stage::Kind::running, {}, std::nullopt};
    if (const auto file = finishedFile())
        return {Stage::Kind::finished, *file, std::nullopt};
    if (failure_)
        return {Stage::Kind::failed, {}, failure_};
    return {};
}

std::optional<std::filesystem::path> ExportViewModel::finishedFile() const
{
    if (progress_ && progress_->stage == ExportProgress::Stage::finished)
        return progress_->file;
    return std::nullopt;
}

std::optional<double> ExportViewModel::fractionCompleted() const
{
    if (!progress_)
        return std::nullopt;
    return progress_->fraction();
}

Seconds ExportViewModel::estimatedRenderTime() const
{
    if (const TimelapseCost* cost = measuredCost())
        return std::max(Seconds{1.0}, cost->exportTime(settings_.frameCount()));
    // Without a matching measure, 25 ms are assumed for a frame of 1080 × 1920 (2,073,600 pixels),
    // scaled by area: 450 such frames give 11.25 s. The result is at least one second.
    const auto pixels = static_cast<double>(settings_.resolution.width * settings_.resolution.height);
    const double seconds = pixels / 2'073'600.0 * 0.025 * static_cast<double>(settings_.frameCount());
    return Seconds(std::max(1.0, seconds));
}

bool ExportViewModel::estimateIsMeasured() const { return measuredCost() != nullptr; }

// True from the moment a measure is due, including the wait for the settings to settle. It turns
// false when a probe has failed for settings of the same cost per frame, and the formula's figure
// is shown instead.
bool ExportViewModel::isMeasuringEstimate() const
{
    if (!costSource_ || mode_ != Mode::video || measuredCost())
        return false;
    return !(unmeasurable_ && costsTheSamePerFrame(*unmeasurable_, settings_));
}

// A measure stays valid for other settings as long as a frame costs the same. The pointer leads
// into measured_, so it must not be kept across a new measure.
const TimelapseCost* ExportViewModel::measuredCost() const
{
    if (measured_ && costsTheSamePerFrame(measured_->settings, settings_))
        return &measured_->cost;
    return nullptr;
}

std::optional<Seconds> ExportViewModel::estimatedTimeLeft() const
{
    if (!isExporting_ || !progress_)
        return std::nullopt;
    const auto stage = progress_->stage;
    if (stage != ExportProgress::Stage::preparing && stage != ExportProgress::Stage::rendering)
        return std::nullopt;
    const TimelapseCost* cost = measuredCost();
    // The observed pace counts from the first reported frame, so preparation does not distort it,
    // and at least one further frame is needed to divide by. Reports of frame 1 and, 2 s later,
    // frame 11 of 450 give 0.2 s per frame: 439 left, 87.8 s plus the measured finish.
    if (stage == ExportProgress::Stage::rendering && firstFrameAt_ && lastFrameAt_ && progress_->frame > firstFrame_) {
        const Seconds perFrame = (*lastFrameAt_ - *firstFrameAt_) / static_cast<double>(progress_->frame - firstFrame_);
        const auto framesLeft = static_cast<double>(std::max<std::int64_t>(progress_->total - progress_->frame, 0));
        return perFrame * framesLeft + (cost ? cost->finish : Seconds{0.0});
    }
    if (!cost)
        return std::nullopt;
    // Before a pace is known, the time left is the measured total less the time since the start,
    // held at zero when the export runs over.
    const Seconds elapsed = Clock::now() - exportStart_;
    return std::max(Seconds{0.0}, cost->exportTime(settings_.frameCount()) - elapsed);
}

void ExportViewModel::measureCosts(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                                   ExportRepository::Caption overlay)
{
    costSource_ = CostSource{std::move(job), studio, plateSize, std::move(overlay)};
    emit estimateChanged(); // a measure is coming: the formula's figure is no longer shown
    measureWhenSettled();
}

void ExportViewModel::measureWhenSettled()
{
    // Starting a running timer begins its interval anew, so a series of quick changes leads to one
    // probe after the last of them.
    if (costSource_)
        settle_->start();
}

void ExportViewModel::startCostProbe()
{
    // A measure under way is left to end (stopping it would throw away the frames it drew); its end
    // looks at the settings again.
    if (!costSource_ || probe_ || isExporting_ || mode_ != Mode::video || measuredCost())
        return;
    // A copy, so the result is filed under the settings it was measured with even if settings_
    // changes meanwhile.
    const ExportSettings probed = settings_;
    probe_ = repository_->startCostProbe(
        costSource_->job, costSource_->studio, costSource_->plateSize, probed, costSource_->overlay,
        [this, probed](std::optional<TimelapseCost> cost) { costMeasured(probed, cost); });
}

void ExportViewModel::costMeasured(const ExportSettings& settings, std::optional<TimelapseCost> cost)
{
    probe_.reset();
    if (cost) {
        measured_ = MeasuredCost{settings, *cost};
        unmeasurable_.reset();
    } else {
        // Remembered so that isMeasuringEstimate stops announcing a figure. A failed probe is not
        // repeated from here, which would loop on a machine that cannot measure; the next change
        // of settings tries again.
        unmeasurable_ = settings;
    }
    emit estimateChanged();
    // Settings changed while it measured: measure them once they settle.
    if (cost && !measuredCost())
        measureWhenSettled();
}

void ExportViewModel::stopCostProbe()
{
    // A pending timeout has to go too, or it could still begin a measure later.
    settle_->stop();
    probe_.reset();
}

void ExportViewModel::startVideo(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                                 const std::filesystem::path& destination, ExportRepository::Caption overlay)
{
    // Tested before beginExport, so a refused destination starts no task.
    if (refusesOverwritingSource(*job, destination))
        return;
    beginExport();
    ExportRepository::VideoHandlers handlers;
    handlers.progress = [this](const ExportProgress& progress) {
        if (progress.stage == ExportProgress::Stage::rendering) {
            // Stamped before setProgress, so listeners that ask for the time left already get the
            // new pace.
            lastFrameAt_ = Clock::now();
            if (!firstFrameAt_) {
                firstFrameAt_ = lastFrameAt_;
                firstFrame_ = progress.frame;
            }
        }
        // The finished progress is stored before the exporting flag falls. The other way round,
        // listeners would briefly see a stage that is neither running nor finished.
        setProgress(progress);
        if (progress.stage == ExportProgress::Stage::finished)
            exportEnded();
    };
    handlers.failed = [this](std::exception_ptr error) { exportFailed(error); };
    task_ = repository_->startVideo(std::move(job), studio, plateSize, settings_, destination, std::move(overlay),
                                    std::move(handlers));
}

void ExportViewModel::startCard(const PrintCard& card, std::shared_ptr<const PrintJob> job, const StudioStyle& studio,
                                glm::vec2 plateSize, const std::filesystem::path& destination)
{
    if (refusesOverwritingSource(*job, destination))
        return;
    beginExport();
    ExportRepository::CardHandlers handlers;
    handlers.written = [this](const std::filesystem::path& file) {
        // A card reports no steps, so its file is turned into a finished progress and stage()
        // treats both kinds of export alike.
        setProgress(ExportProgress::finished(file));
        exportEnded();
    };
    handlers.failed = [this](std::exception_ptr error) { exportFailed(error); };
    task_ =
        repository_->startCard(std::move(job), studio, plateSize, card, cardSize_, destination, std::move(handlers));
}

// Returns true when the export must not start; the failure is then already set.
bool ExportViewModel::refusesOverwritingSource(const PrintJob& job, const std::filesystem::path& destination)
{
    try {
        refuseWritingOverSource(job.source, destination);
    } catch (const FileWriteError& error) {
        // Nothing starts and nothing is made: the document's own file stays as it is.
        setProgress(std::nullopt);
        // The progress is cleared first because a finished file from an earlier export would
        // otherwise outrank this failure in stage().
        setFailure(ExportError(ExportError::Code::writerSetupFailed, error));
        return true;
    }
    return false;
}

// The task goes first, so no handler can change the state being cleared. May be called with
// nothing running, as the sheet does on every reject; a failure already shown is kept.
void ExportViewModel::cancel()
{
    task_.reset();
    setExporting(false);
    setProgress(std::nullopt);
    endActivity();
}

void ExportViewModel::beginExport()
{
    // Stops the earlier export before anything of the new one is shown; a measure would only slow it.
    // Neither waits: their threads end and are joined off the GUI thread (TimelapseExporterReaper).
    task_.reset();
    stopCostProbe();
    exportStart_ = Clock::now();
    // Without this, the pace would be reckoned from the frames of the previous export.
    firstFrameAt_.reset();
    lastFrameAt_.reset();
    setFailure(std::nullopt);
    // Raised before the old progress is replaced, so listeners go straight to running.
    setExporting(true);
    setProgress(ExportProgress::preparing());
    endActivity();
    activity_ = std::make_unique<SystemActivity>(QStringLiteral("export rendering"));
    emit activityChanged();
}

// error must not be null, as rethrow_exception requires. A cancelled export ends without a
// failure. The exporting flag is still up while failure and progress change, so the stage moves
// from running to its outcome only in exportEnded.
void ExportViewModel::exportFailed(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        setProgress(std::nullopt);
    } catch (const ExportError& exportError) {
        setFailure(exportError);
        setProgress(std::nullopt);
    } catch (const std::exception& other) {
        setFailure(ExportError(ExportError::Code::writerFailed, other.what()));
        setProgress(std::nullopt);
    } catch (...) {
        setFailure(ExportError(ExportError::Code::writerFailed));
        setProgress(std::nullopt);
    }
    exportEnded();
}

void ExportViewModel::exportEnded()
{
    // The task stays held (it is the last export) until the next start, a cancel or the model's end.
    setExporting(false);
    endActivity();
}

// Emits even when the value is unchanged, unlike the two setters below.
void ExportViewModel::setProgress(std::optional<ExportProgress> progress)
{
    progress_ = std::move(progress);
    emit progressChanged();
}

void ExportViewModel::setFailure(std::optional<ExportError> failure)
{
    if (failure == failure_)
        return;
    failure_ = std::move(failure);
    emit failureChanged();
}

void ExportViewModel::setExporting(bool exporting)
{
    if (exporting == isExporting_)
        return;
    isExporting_ = exporting;
    emit isExportingChanged();
}

void ExportViewModel::endActivity()
{
    if (!activity_)
        return;
    activity_.reset();
    emit activityChanged();
}

std::string_view toString(ExportViewModel::Mode mode) { return mode == ExportViewModel::Mode::card ? "card" : "video"; }

} // namespace stratavue
