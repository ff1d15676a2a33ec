#pragma once

#include "GcodeAnalysis/Risk.h"
#include "GcodeCore/MotionKinematics.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/ColorMode.h"
#include "GcodeRender/RiskOverlay.h"
#include "GcodeRender/SectionCut.h"
#include "GcodeRender/SegmentFilter.h"
#include "GcodeRender/StudioStyle.h"
#include "Stratavue/Model/PrinterPreset.h"
#include "Stratavue/Player/PlaybackClock.h"
#include "Stratavue/Player/TimelineMarker.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace stratavue {

class PlaybackViewModel;
class PlayerScene;
class StudioSettings;
class BackgroundWork;

// The player of one document: owns its playback and clock, and is the one place where player
// state turns into scene calls. The colour mode, studio, filter and section-cut setters call the
// scene after every write, equal or not; every other setter notifies only on change.
// GUI thread only; the kinematic re-timing runs on a worker thread.
class PlayerController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(stratavue::ColorMode colorMode READ colorMode WRITE setColorMode NOTIFY colorModeChanged)
    Q_PROPERTY(stratavue::StudioStyle studio READ studio WRITE setStudio NOTIFY studioChanged)
    Q_PROPERTY(stratavue::PrinterPreset printer READ printer WRITE setPrinter NOTIFY printerChanged)
    Q_PROPERTY(stratavue::SegmentFilter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(stratavue::SectionCut sectionCut READ sectionCut WRITE setSectionCut NOTIFY sectionCutChanged)
    Q_PROPERTY(bool hasRiskOverlay READ hasRiskOverlay NOTIFY hasRiskOverlayChanged)
    Q_PROPERTY(std::vector<stratavue::TimelineMarker> riskMarkers READ riskMarkers NOTIFY riskMarkersChanged)
    Q_PROPERTY(bool stopsAtRisks READ stopsAtRisks WRITE setStopsAtRisks NOTIFY stopsAtRisksChanged)
    Q_PROPERTY(bool isCutEnabled READ isCutEnabled WRITE setCutEnabled NOTIFY sectionCutChanged)
    Q_PROPERTY(bool cutKeepsUpperSide READ cutKeepsUpperSide WRITE setCutKeepsUpperSide NOTIFY sectionCutChanged)
    Q_PROPERTY(double cutPosition READ cutPosition WRITE setCutPosition NOTIFY sectionCutChanged)
    Q_PROPERTY(bool overflowsPlate READ overflowsPlate NOTIFY printerChanged)

public:
    // The layer and 1/512 step last pushed into the scene.
    struct AppliedProgress {
        std::int64_t layer = 0;
        std::int64_t step = 0;
        bool operator==(const AppliedProgress&) const = default;
    };
    // The cut's span along its axis, in millimetres.
    struct CutRange {
        double lower = 0.0;
        double upper = 1.0;
        bool operator==(const CutRange&) const = default;
    };
    struct Options {
        PlaybackClock::TimeSource clock; // empty: the steady clock
        // Sums the filament of each layer for the playback's table; empty: every segment's extrusion.
        std::function<std::vector<double>(const PrintJob&, std::stop_token)> depositSums;
    };

    static constexpr int stepsPerLayer = 512;

    // Builds the player of a loaded job around its scene: pushes studio, plate size and tool
    // colours into the scene, shows the playback position and starts the re-timing.
    // `scene` and `settings` must outlive the controller.
    PlayerController(std::shared_ptr<const PrintJob> job, PlayerScene& scene, StudioSettings& settings,
                     Options options = {}, QObject* parent = nullptr);
    ~PlayerController() override;

    // "Slicer version · N couches · duration", the duration being the one to show.
    static QString windowSubtitle(const PrintJob& job, const PrintDuration& duration);

    const PrintJob& job() const { return *job_; }
    const std::shared_ptr<const PrintJob>& sharedJob() const { return job_; }
    PlaybackViewModel& playback() const { return *playback_; }
    PlaybackClock& clock() const { return *clock_; }
    PlayerScene& scene() const { return scene_; }
    StudioSettings& settings() const { return settings_; }

    ColorMode colorMode() const { return colorMode_; }
    void setColorMode(ColorMode mode);
    const StudioStyle& studio() const { return studio_; }
    void setStudio(const StudioStyle& studio);
    const SegmentFilter& filter() const { return filter_; }
    void setFilter(SegmentFilter filter);
    const SectionCut& sectionCut() const { return sectionCut_; }
    void setSectionCut(const SectionCut& cut);

    const PrinterPreset& printer() const { return printer_; }
    void setPrinter(const PrinterPreset& printer);
    const std::optional<PrinterPreset>& detectedPrinter() const { return detectedPrinter_; }
    // The printer to name on a card and in the journal: the model the file declares when the preset's
    // name does not name it (the preset then only lends its bed and acceleration), else the preset's.
    QString printerName() const;
    // A printer chosen by the user: sets it, gives the scene its bed size and re-times the print
    // only when the acceleration differs.
    void selectPrinter(const PrinterPreset& printer);

    bool hasRiskOverlay() const { return hasRiskOverlay_; }
    const std::vector<TimelineMarker>& riskMarkers() const { return riskMarkers_; }
    const std::optional<AppliedProgress>& appliedProgress() const { return appliedProgress_; }
    // Shows a focus box of that level around the bounds; none removes it.
    void showFocus(std::optional<BoundingBox> bounds, std::optional<std::uint8_t> level);

    // The colour modes offered: every mode, without risk unless there is a risk overlay and
    // without tool unless the print uses several tools.
    std::vector<ColorMode> availableColorModes() const;

    // Pushes the playback position into the scene when its (layer, 1/512 step) changed.
    void applyPlayback();
    // Timeline markers (warning and critical), stop layers (critical) and the risk overlay (all).
    // Indexes the risks' segments here: for a few risks.
    void applyRisks(std::span<const Risk> risks);
    // The same with the overlay of these risks made beforehand, off the GUI thread: what a
    // finished analysis hands over, however many segments its risks name.
    void applyRisks(std::span<const Risk> risks, RiskOverlay overlay);

    // The acceleration-limited schedule of the print for the printer; none while it is computed.
    const std::optional<MotionKinematics::Schedule>& kinematics() const { return kinematics_; }
    // True while a re-timing runs.
    bool hasKinematicsTask() const { return kinematicsTask_.has_value(); }
    // Restarts the re-timing on a worker; only the latest request's result is ever stored.
    void recomputeKinematics();
    // Abandons the re-timing in flight; its result will not be stored.
    void cancelKinematics();
    // The print time when the job's estimate was computed: the schedule's total, none while
    // it is computed or when the slicer gave the duration.
    std::optional<Seconds> computedDuration() const;
    // The print's duration to show everywhere (the playback's): the slicer's, else the re-timed
    // one, pending while it is computed. Follows kinematicsChanged().
    const PrintDuration& printDuration() const;

    // The print is more than 0.5 mm wider or deeper than the printer's bed.
    bool overflowsPlate() const;
    // The G-code line of the segment at the position; 0 for none.
    std::int64_t currentSourceLine() const;

    // The playback's stopsAtRisks; writing also saves the setting.
    bool stopsAtRisks() const;
    void setStopsAtRisks(bool on);

    QColor filamentColor() const;
    void setFilamentColor(const QColor& color);
    QColor backdropColor() const;
    void setBackdropColor(const QColor& color);

    bool isCutEnabled() const { return sectionCut_.isEnabled; }
    void setCutEnabled(bool enabled);
    SectionCut::Axis cutAxis() const { return sectionCut_.axis; }
    void setCutAxis(SectionCut::Axis axis);
    bool cutKeepsUpperSide() const { return !sectionCut_.keepsLowerSide; }
    void setCutKeepsUpperSide(bool upper);
    CutRange cutRange() const;
    // Millimetres along the cut axis.
    double cutPosition() const;
    void setCutPosition(double millimetres);

signals:
    void colorModeChanged();
    void studioChanged();
    void kinematicsChanged();
    void printerChanged();
    void detectedPrinterChanged();
    void filterChanged();
    void sectionCutChanged();
    void hasRiskOverlayChanged();
    void riskMarkersChanged();
    void appliedProgressChanged();
    void stopsAtRisksChanged();
    // After any call into the scene: a view redraws.
    void sceneChanged();

private:
    void storeKinematics(std::uint64_t generation, MotionKinematics::Schedule schedule);
    void setRiskMarkers(std::vector<TimelineMarker> markers);
    void setHasRiskOverlay(bool has);
    void setKinematicsTask(std::optional<std::uint64_t> task);

    std::shared_ptr<const PrintJob> job_;
    PlaybackViewModel* playback_ = nullptr; // child
    PlaybackClock* clock_ = nullptr;        // child
    PlayerScene& scene_;
    StudioSettings& settings_;
    Options options_;

    ColorMode colorMode_ = ColorMode::filament;
    StudioStyle studio_;
    std::optional<MotionKinematics::Schedule> kinematics_;
    std::optional<std::uint64_t> kinematicsTask_; // generation of the re-timing in flight
    PrinterPreset printer_;
    std::optional<PrinterPreset> detectedPrinter_;
    SegmentFilter filter_ = SegmentFilter::defaultFilter();
    SectionCut sectionCut_;
    bool hasRiskOverlay_ = false;
    std::vector<TimelineMarker> riskMarkers_;
    std::optional<AppliedProgress> appliedProgress_;

    std::uint64_t kinematicsGeneration_ = 0;
    std::unique_ptr<BackgroundWork> kinematicsWork_;
};

} // namespace stratavue
