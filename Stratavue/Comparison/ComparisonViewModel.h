#pragma once

#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeCore/PrintCost.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeCore/PrintJobComparison.h"
#include "Stratavue/Model/DocumentViewModel.h"
#include "Stratavue/Player/TimelineMarker.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stratavue {

class AnalysisRepository;
class AnalysisViewModel;
class BackgroundWork;
class StudioSettings;
struct ComparisonRequest;

// Two print jobs side by side: each file loads into its own document model and scene, the jobs
// are compared metric by metric once both exist, each gets its own analysis, and one shared
// position (0 … 1 of both prints) drives both scenes, each mapped by its own layer count.
// Setters notify only on change, except the analyses and the comparison, which every write
// announces. GUI thread only; stop() (or the destructor) ends every load and analysis.
class ComparisonViewModel final : public QObject {
    Q_OBJECT

public:
    enum class Side : std::uint8_t { left, right };

    // Where the models come from; the defaults are the application's (drawn scenes, the file
    // loader, a new analysis engine per side).
    struct Options {
        std::function<std::unique_ptr<DocumentScene>()> makeScene;
        DocumentViewModel::StreamSource stream;
        std::function<std::shared_ptr<const AnalysisRepository>()> analysisRepository;
    };

    explicit ComparisonViewModel(Options options = {}, QObject* parent = nullptr);
    ~ComparisonViewModel() override;

    DocumentViewModel& left() const { return document(Side::left); }
    DocumentViewModel& right() const { return document(Side::right); }
    DocumentViewModel& document(Side side) const { return *sideState(side).document; }
    AnalysisViewModel* leftAnalysis() const { return analysis(Side::left); }
    AnalysisViewModel* rightAnalysis() const { return analysis(Side::right); }
    AnalysisViewModel* analysis(Side side) const { return sideState(side).analysis.get(); }
    const std::optional<PrintCost::Rates>& costRates() const { return costRates_; }
    // The metrics of both jobs. Their durations are the ones to show (the slicer's, else the
    // re-timed one): the duration row is left out until both are known.
    const std::optional<PrintJobComparison>& comparison() const { return comparison_; }
    // A side's duration to show; pending until its re-timing ends, none before the comparison.
    std::optional<PrintDuration> duration(Side side) const { return sideState(side).duration; }
    // Both durations known, one the slicer's and the other re-timed.
    bool mixesDurationSources() const;
    // Score, critical and warning counts, present only while both analyses have a report. A report
    // that stopped before the last layer has no whole-print score, as in the document window: the
    // score is then left out, and the counts are those of the layers examined (analysisNotices()).
    const std::optional<std::vector<PrintJobComparison::Metric>>& analysisMetrics() const { return analysisMetrics_; }
    // What marks the reports as partial, as the document window says it: for each side whose
    // report stopped early or lost a detector, its file name and the notice. Follows the metrics.
    const std::vector<QString>& analysisNotices() const { return analysisNotices_; }
    const std::vector<TimelineMarker>& leftMarkers() const { return markers(Side::left); }
    const std::vector<TimelineMarker>& rightMarkers() const { return markers(Side::right); }
    const std::vector<TimelineMarker>& markers(Side side) const { return sideState(side).markers; }

    // Reads both files on worker threads and hands their bytes to the document models, left
    // first; a file that cannot be read leaves its side failed as unreadable, named by its file
    // name. The other side loads all the same. A later call replaces the reads in flight.
    void load(const ComparisonRequest& request);

    bool hasBothJobs() const;
    // Copies the settings' cost rates (every call); the first call with both jobs present also
    // makes both analyses, compares the jobs and runs the analyses, left first.
    void startComparison(const StudioSettings& settings);
    // The markers of both sides from the analyses' current risks; the analysis metrics once both
    // reports exist, absent otherwise.
    void refreshAnalysisResults();
    bool isAnalyzing() const;
    bool analysisFailed() const;

    double position() const { return position_; }
    // Stores the position (0 … 1) and shows it on both scenes, even when it did not change.
    void setPosition(double position);
    // The layer number (from 1) the side shows at the current position; 0 without layers.
    std::int64_t displayedLayer(Side side) const;

    // One side's risk marks: warnings and criticals of the analysis's current risks, placed at
    // their first layer over (layers − 1); empty without analysis, job or with fewer than 2 layers.
    static std::vector<TimelineMarker> timelineMarkers(const AnalysisViewModel* analysis,
                                                       const DocumentViewModel& document);
    // The layer index and fraction within it that a position shows on a job of layerCount layers.
    struct LayerPlace {
        std::int64_t index = 0;
        double fraction = 0.0;
        bool operator==(const LayerPlace&) const = default;
    };
    static LayerPlace layerPlace(double position, std::int64_t layerCount);

    // Cancels the file reads, both loads and both analyses.
    void stop();

signals:
    void costRatesChanged();
    void comparisonChanged();
    void analysesChanged();
    void analysisMetricsChanged();
    void leftMarkersChanged();
    void rightMarkersChanged();
    void positionChanged();
    // Both scenes were told to show the position: the views draw again.
    void positionShown();

private:
    // Everything one side owns. The document comes first, as the analysis holds the job the
    // document made: within a side, it is torn down last.
    struct SideState {
        std::unique_ptr<DocumentViewModel> document;
        std::unique_ptr<AnalysisViewModel> analysis;
        std::vector<TimelineMarker> markers;
        std::unique_ptr<BackgroundWork> read;
        std::unique_ptr<BackgroundWork> timing; // the re-timing of a job without a slicer's time
        std::optional<PrintDuration> duration;
    };
    static constexpr std::array<Side, 2> bothSides{Side::left, Side::right};

    SideState& sideState(Side side) { return sides_[std::size_t(side)]; }
    const SideState& sideState(Side side) const { return sides_[std::size_t(side)]; }
    void read(Side side, const QUrl& url);
    void apply(Side side);
    void setCostRates(std::optional<PrintCost::Rates> rates);
    // Finds the side's duration: at once from the slicer, else from a re-timing on a worker.
    void startTiming(Side side, const StudioSettings& settings);
    // The comparison with both sides' durations, or without its duration row while one is unknown.
    void publishComparison();
    void setAnalysisMetrics(std::optional<std::vector<PrintJobComparison::Metric>> metrics,
                            std::vector<QString> notices = {});
    void setMarkers(Side side, std::vector<TimelineMarker> markers);
    std::unique_ptr<AnalysisViewModel> makeAnalysis(std::shared_ptr<const PrintJob> job,
                                                    std::vector<MaterialProfile> profiles,
                                                    const StudioSettings& settings) const;

    Options options_;
    std::array<SideState, 2> sides_;
    std::optional<PrintCost::Rates> costRates_;
    std::optional<PrintJobComparison> compared_; // as compared, on the jobs' own durations
    std::optional<PrintJobComparison> comparison_;
    std::optional<std::vector<PrintJobComparison::Metric>> analysisMetrics_;
    std::vector<QString> analysisNotices_;
    double position_ = 1.0;
};

} // namespace stratavue
