#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportError.h"
#include "GcodeExport/ExportProgress.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/PrintCard.h"
#include "GcodeExport/TimelapseCost.h"
#include "Stratavue/Export/ExportRepository.h"

#include <QObject>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

class QTimer;

namespace stratavue {

class SystemActivity;

// The state behind the export sheet of one document window: the chosen kind of export and its
// options, and the one export that runs or ran last, with its progress or failure. It holds a
// system activity while an export runs, so the machine does not sleep under it. One per
// presentation of the sheet; dropping it stops a running export. GUI thread only.
class ExportViewModel : public QObject {
    Q_OBJECT
public:
    enum class Mode { video, card };
    static constexpr std::array<Mode, 2> allModes{Mode::video, Mode::card};

    // What the sheet shows.
    struct Stage {
        enum class Kind { form, running, finished, failed };
        Kind kind = Kind::form;
        std::filesystem::path file;         // finished
        std::optional<ExportError> failure; // failed

        bool operator==(const Stage&) const = default;
    };

    // The default options for the job: portrait preset, H.264, 30 frames per second, every layer,
    // travels hidden, the caption burnt in. Keeps nothing of the job.
    explicit ExportViewModel(const PrintJob& job, std::unique_ptr<ExportRepository> repository = nullptr,
                             QObject* parent = nullptr);
    ~ExportViewModel() override;

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    PrintCard::Size cardSize() const { return cardSize_; }
    void setCardSize(PrintCard::Size size);
    const ExportSettings& settings() const { return settings_; }
    void setSettings(const ExportSettings& settings);
    const std::optional<ExportProgress>& progress() const { return progress_; }
    const std::optional<ExportError>& failure() const { return failure_; }
    bool isExporting() const { return isExporting_; }
    bool holdsActivity() const { return activity_ != nullptr; }

    Stage stage() const;
    // The written file once the last progress says so, even while the export still ends.
    std::optional<std::filesystem::path> finishedFile() const;
    std::optional<double> fractionCompleted() const;
    // How long the export of the current settings takes: what this machine measured for settings of
    // the same cost per frame, else a full-HD frame counted as 0.025 s; never below a second.
    Seconds estimatedRenderTime() const;
    // The estimate rests on a measure of this machine.
    bool estimateIsMeasured() const;
    // A measure of this machine for the current settings is coming (waiting for the settings to
    // rest, or under way): until it comes, the formula's figure is no estimate worth showing. False
    // once a measure of settings of the same cost per frame failed.
    bool isMeasuringEstimate() const;
    // How long the running export should still take: from the time per frame since the first frame
    // it reported, once it reported a later one; before, from the measure; none without either, and
    // once the frames are written.
    std::optional<Seconds> estimatedTimeLeft() const;

    // Measures, off the GUI thread, what a video or GIF export of the job costs with the current
    // settings once they settle (settleDelay after the last change), and again after each change
    // of the cost of a frame; never while an export runs or the card is chosen.
    void measureCosts(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                      ExportRepository::Caption overlay);
    static constexpr int settleDelay = 500; // ms

    // Starts a video or GIF export of the job with the current settings; a running one is stopped.
    void startVideo(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                    const std::filesystem::path& destination, ExportRepository::Caption overlay);
    // Starts writing the card at the current card size.
    void startCard(const PrintCard& card, std::shared_ptr<const PrintJob> job, const StudioStyle& studio,
                   glm::vec2 plateSize, const std::filesystem::path& destination);
    // Stops the running export and returns to the form; a recorded failure stays.
    void cancel();

signals:
    void modeChanged();
    void cardSizeChanged();
    void settingsChanged();
    void progressChanged();
    void failureChanged();
    void isExportingChanged();
    void activityChanged();
    void estimateChanged();

private:
    // A destination that is the document's own file is a failure before anything starts.
    bool refusesOverwritingSource(const PrintJob& job, const std::filesystem::path& destination);
    // Steps shared by both starts: a clean slate, preparing, the activity.
    void beginExport();
    void exportFailed(std::exception_ptr error);
    void exportEnded();
    void setProgress(std::optional<ExportProgress> progress);
    void setFailure(std::optional<ExportError> failure);
    void setExporting(bool exporting);
    void endActivity();
    void measureWhenSettled();
    void startCostProbe();
    void costMeasured(const ExportSettings& settings, std::optional<TimelapseCost> cost);
    void stopCostProbe();
    const TimelapseCost* measuredCost() const;

    using Clock = std::chrono::steady_clock;
    struct CostSource {
        std::shared_ptr<const PrintJob> job;
        StudioStyle studio;
        glm::vec2 plateSize;
        ExportRepository::Caption overlay;
    };
    struct MeasuredCost {
        ExportSettings settings;
        TimelapseCost cost;
    };

    Mode mode_ = Mode::video;
    PrintCard::Size cardSize_ = PrintCard::Size::square;
    std::optional<ExportProgress> progress_;
    std::optional<ExportError> failure_;
    bool isExporting_ = false;
    ExportSettings settings_;
    std::unique_ptr<ExportRepository> repository_;
    std::unique_ptr<SystemActivity> activity_;
    std::optional<CostSource> costSource_;
    std::optional<MeasuredCost> measured_;
    std::optional<ExportSettings> unmeasurable_; // the settings of the last measure that failed
    QTimer* settle_ = nullptr;
    std::unique_ptr<ExportTask> probe_; // the measure under way
    // When the running export started and wrote its first (firstFrame_) and last frames so far.
    Clock::time_point exportStart_;
    std::int64_t firstFrame_ = 0;
    std::optional<Clock::time_point> firstFrameAt_;
    std::optional<Clock::time_point> lastFrameAt_;
    // The running or last export; declared last so that it stops before the rest goes.
    std::unique_ptr<ExportTask> task_;
};

std::string_view toString(ExportViewModel::Mode mode);

} // namespace stratavue
