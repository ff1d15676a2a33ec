#include "Stratavue/Export/ExportViewModel.h"

#include "GcodeCore/Cancelled.h"
#include "Stratavue/Desktop/SystemActivity.h"
#include "Stratavue/Export/EngineExportRepository.h"

#include <QString>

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
      repository_(repository ? std::move(repository) : std::make_unique<EngineExportRepository>())
{}

ExportViewModel::~ExportViewModel()
{
    // The export belongs to the sheet: it stops with it and leaves no file.
    task_.reset();
}

void ExportViewModel::setMode(Mode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    emit modeChanged();
}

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
}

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
    const auto pixels = static_cast<double>(settings_.resolution.width * settings_.resolution.height);
    const double seconds = pixels / 2'073'600.0 * 0.025 * static_cast<double>(settings_.frameCount());
    return Seconds(std::max(1.0, seconds));
}

void ExportViewModel::startVideo(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                                 const std::filesystem::path& destination, ExportRepository::Caption overlay)
{
    beginExport();
    ExportRepository::VideoHandlers handlers;
    handlers.progress = [this](const ExportProgress& progress) {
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
    beginExport();
    ExportRepository::CardHandlers handlers;
    handlers.written = [this](const std::filesystem::path& file) {
        setProgress(ExportProgress::finished(file));
        exportEnded();
    };
    handlers.failed = [this](std::exception_ptr error) { exportFailed(error); };
    task_ =
        repository_->startCard(std::move(job), studio, plateSize, card, cardSize_, destination, std::move(handlers));
}

void ExportViewModel::cancel()
{
    task_.reset();
    setExporting(false);
    setProgress(std::nullopt);
    endActivity();
}

void ExportViewModel::beginExport()
{
    // Stops the earlier export before anything of the new one is shown.
    task_.reset();
    setFailure(std::nullopt);
    setExporting(true);
    setProgress(ExportProgress::preparing());
    endActivity();
    activity_ = std::make_unique<SystemActivity>(QStringLiteral("export rendering"));
    emit activityChanged();
}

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
