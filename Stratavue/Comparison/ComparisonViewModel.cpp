/*
 * Takes two print files from disk to a comparison of their metrics, risks and layers at one shared
 * position. load() reads the bytes on workers and passes them to each side's document model. Once
 * both hold a job, startComparison() makes the analyses, compares the jobs and looks for their
 * durations. Later results arrive on their own: a finished re-timing goes through
 * publishComparison(), while a new analysis phase counts only when the owner calls
 * refreshAnalysisResults(). Each side's objects sit in its SideState, so a step is written once
 * and run per side.
 */
#include "Stratavue/Comparison/ComparisonViewModel.h"

#include "GcodeAnalysis/MaterialProfile.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Comparison/ComparisonRequest.h"
#include "Stratavue/Comparison/ComparisonStrings.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"
#include "Stratavue/Model/DocumentError.h"
#include "Stratavue/Model/PrintJobDocument.h"
#include "Stratavue/Model/PrinterPreset.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/BackgroundKinematics.h"

#include <algorithm>
#include <cmath>

namespace stratavue {

namespace {

// A whisker above zero, so that a position meant to land on a layer's start is not read as the
// end of the layer before through rounding.
constexpr double layerEpsilon = 0.000000001;

// Without a job there are zero layers, which the callers take as nothing to show or place.
std::int64_t layerCountOf(const DocumentViewModel& document)
{
    const std::shared_ptr<const PrintJob>& job = document.job();
    return job ? std::int64_t(job->layers.size()) : 0;
}

// An analysis is null until startComparison() makes it, and null reads as not running.
bool isRunning(const AnalysisViewModel* analysis)
{
    return analysis && analysis->phase().kind == AnalysisPhase::Kind::running;
}

// A missing analysis has not failed either, so the table shows no failure before the comparison
// starts.
bool hasFailed(const AnalysisViewModel* analysis)
{
    return analysis && analysis->phase().kind == AnalysisPhase::Kind::failed;
}

// The finished report of an analysis: the done phase carries it as soon as it is announced, before
// the model's own copy is stored.
const AnalysisReport* finishedReport(const AnalysisViewModel* analysis)
{
    if (!analysis)
        return nullptr;
    // The pointer leads into the view model's own state: use it at once, and do not keep it past
    // the next phase change.
    if (analysis->phase().kind == AnalysisPhase::Kind::done && analysis->phase().report)
        return &*analysis->phase().report;
    // In another phase, a report the model still holds counts as finished.
    return analysis->report() ? &*analysis->report() : nullptr;
}

// Counts exact matches, not "at least this severe": two criticals and one warning give 2 for
// critical and 1 for warning.
int countOf(const AnalysisReport& report, Severity severity)
{
    return int(std::count_if(report.risks.begin(), report.risks.end(),
                             [severity](const Risk& risk) { return risk.severity == severity; }));
}

} // namespace

ComparisonViewModel::ComparisonViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    // Called once per side, so the two documents never share a scene. Without a factory the
    // document model is given a null scene.
    const auto makeDocument = [this] {
        std::unique_ptr<DocumentScene> scene = options_.makeScene ? options_.makeScene() : nullptr;
        return std::make_unique<DocumentViewModel>(std::move(scene), options_.stream);
    };
    // The analysis is left null here, which is how startComparison() knows that it has not run;
    // the document exists from now on, so the accessors can dereference it.
    for (SideState& state : sides_) {
        state.document = makeDocument();
        state.read = std::make_unique<BackgroundWork>(this);
        state.timing = std::make_unique<BackgroundWork>(this);
    }
}

// Cancels the work while the members still exist, as they are destroyed only after this body.
ComparisonViewModel::~ComparisonViewModel() { stop(); }

void ComparisonViewModel::load(const ComparisonRequest& request)
{
    read(Side::left, request.left);
    read(Side::right, request.right);
}

void ComparisonViewModel::read(Side side, const QUrl& url)
{
    // The bytes are read on a worker; only the finished buffer (or the failure) reaches the GUI
    // thread, which hands it to the side's document model and its own loading thread.
    const QString path = url.toLocalFile();
    // The worker gets its own copy of the path and touches no member. The callbacks look the side
    // up again through its Side value.
    sideState(side).read->start<SharedBytes>(
        [path](std::stop_token stop) { return PrintJobDocument::read(path, stop).data; },
        [this, side, url](SharedBytes&& data) {
            document(side).load(std::move(data), std::filesystem::path(url.toLocalFile().toStdString()));
        },
        [this, side, url](WorkFailure&& failure) {
            // A file that cannot be read, whatever the cause, is named as unreadable.
            try {
                failure.rethrow();
            } catch (const DocumentError&) {
                // The file's own fault, told below; anything else is also logged.
            } catch (...) {
                BackgroundWork::logFailure(failure);
            }
            // The reset comes first, so that the failure is the last state written and is the one
            // that stays.
            DocumentViewModel& target = document(side);
            target.reset();
            target.setFailed(ParseError::unreadable(url.fileName().toStdString()));
        });
}

bool ComparisonViewModel::hasBothJobs() const
{
    return std::ranges::all_of(sides_, [](const SideState& state) { return state.document->job() != nullptr; });
}

void ComparisonViewModel::startComparison(const StudioSettings& settings)
{
    // Ahead of the early returns, so that changed settings reach the rates even when the
    // comparison has already been made.
    setCostRates(settings.costRates());
    // One existing analysis is enough to stop here: both are made together below, so a second call
    // neither replaces nor reruns them.
    if (std::ranges::any_of(sides_, [](const SideState& state) { return state.analysis != nullptr; }))
        return;
    if (!hasBothJobs())
        return;
    // The built-in profiles come first and the user's own last; each side receives its own copy of
    // the list.
    std::vector<MaterialProfile> profiles = MaterialProfile::builtIn();
    profiles.push_back(settings.customProfile());
    for (SideState& state : sides_)
        state.analysis = makeAnalysis(state.document->job(), profiles, settings);
    // Announced before any analysis runs, so that a listener can connect to both and see their
    // first phase change.
    emit analysesChanged();
    // Dereferencing the jobs relies on the hasBothJobs() check above.
    compared_ = PrintJobComparison::compare(*left().job(), *right().job(), costRates_);
    // Comes before the first publish: a duration the slicer gave is stored at once, and the row is
    // then present from the start.
    for (const Side side : bothSides)
        startTiming(side, settings);
    publishComparison();
    for (SideState& state : sides_)
        state.analysis->run();
}

void ComparisonViewModel::startTiming(Side side, const StudioSettings& settings)
{
    SideState& state = sideState(side);
    const std::shared_ptr<const PrintJob> job = state.document->job();
    // Without a schedule only a time that comes with the job can make the duration known.
    // Otherwise this stored value stands as pending until the worker ends.
    state.duration = PrintDuration::of(*job, nullptr);
    if (state.duration->isKnown())
        return;
    // The printer the document window would replay it on: the one the file names, else the default.
    const PrinterPreset printer = PrinterPreset::forFile(*job, PrinterPreset::preset(settings.defaultPrinterID()));
    const MotionKinematics::Limits limits(printer.acceleration);
    // The captured pointer keeps the job alive for the worker, even if the side's document lets go
    // of it meanwhile.
    state.timing->start<MotionKinematics::Schedule>(
        [job, limits](std::stop_token stop) { return backgroundSchedule(*job, limits, stop); },
        [this, side, job](MotionKinematics::Schedule&& schedule) {
            // Compares the job's identity, not the side: a result for a job that is no longer
            // shown must not overwrite its successor's duration.
            if (document(side).job() != job)
                return; // another file took the side
            sideState(side).duration = PrintDuration::of(*job, schedule);
            publishComparison();
        },
        [this, side, job](WorkFailure&& failure) {
            // Nothing is published on failure, as the duration row was already left out while this
            // side was pending.
            BackgroundWork::logFailure(failure);
            if (document(side).job() == job)
                sideState(side).duration = PrintDuration::unavailable(*job);
        });
}

// Stays false while either duration is missing or unknown, so the note about differing sources
// appears no sooner than the durations themselves.
bool ComparisonViewModel::mixesDurationSources() const
{
    const std::optional<PrintDuration>& a = sideState(Side::left).duration;
    const std::optional<PrintDuration>& b = sideState(Side::right).duration;
    return a && b && a->isKnown() && b->isKnown() && a->source != b->source;
}

void ComparisonViewModel::publishComparison()
{
    if (!compared_)
        return;
    // Edits a copy and leaves compared_ whole, so that a row erased now can return later. If both
    // sides need re-timing, the first two publishes lack the row and the third, with both times
    // known, has it.
    PrintJobComparison shown = *compared_;
    const std::optional<PrintDuration>& a = sideState(Side::left).duration;
    const std::optional<PrintDuration>& b = sideState(Side::right).duration;
    const bool known = a && b && a->isKnown() && b->isKnown();
    using Key = PrintJobComparison::Metric::Key;
    for (auto metric = shown.metrics.begin(); metric != shown.metrics.end(); ++metric) {
        if (metric->key != Key::duration)
            continue;
        if (known) {
            metric->left = a->total->count();
            metric->right = b->total->count();
        } else {
            shown.metrics.erase(metric); // never the reader's clock as a print's time
        }
        // Needed after the erase, which invalidates the iterator; there is no second duration row
        // to look for.
        break;
    }
    comparison_ = std::move(shown);
    emit comparisonChanged();
}

std::unique_ptr<AnalysisViewModel> ComparisonViewModel::makeAnalysis(std::shared_ptr<const PrintJob> job,
                                                                     std::vector<MaterialProfile> profiles,
                                                                     const StudioSettings& settings) const
{
    // Each side has its own engine, so neither reuses a report cached by the other.
    std::shared_ptr<const AnalysisRepository> repository =
        options_.analysisRepository ? options_.analysisRepository() : std::make_shared<EngineAnalysisRepository>();
    // Must read the material before the job pointer is moved away in the next statement.
    MaterialProfile fallback = settings.profile(job->filament.material);
    return std::make_unique<AnalysisViewModel>(std::move(job), std::move(profiles), std::move(fallback),
                                               std::move(repository));
}

// Meant to be called at every phase change. Markers follow whatever risks each analysis has now,
// while the metrics wait for both reports; the setters keep unchanged results from being announced
// again.
void ComparisonViewModel::refreshAnalysisResults()
{
    for (const Side side : bothSides)
        setMarkers(side, timelineMarkers(analysis(side), document(side)));
    const AnalysisReport* leftReport = finishedReport(analysis(Side::left));
    const AnalysisReport* rightReport = finishedReport(analysis(Side::right));
    if (leftReport && rightReport) {
        const AnalysisReport& a = *leftReport;
        const AnalysisReport& b = *rightReport;
        using Key = PrintJobComparison::Metric::Key;
        std::vector<PrintJobComparison::Metric> metrics;
        // A score is the whole print's: a run stopped before the last layer has none to compare.
        if (!a.budgetStop && !b.budgetStop)
            metrics.push_back({Key::score, double(a.score), double(b.score), false});
        // The counts stay even for a report that stopped early, where the score is dropped.
        metrics.push_back(
            {Key::criticalRisks, double(countOf(a, Severity::critical)), double(countOf(b, Severity::critical)), true});
        metrics.push_back(
            {Key::warningRisks, double(countOf(a, Severity::warning)), double(countOf(b, Severity::warning)), true});
        std::vector<QString> notices;
        // Left before right, and a side can add two notices: one that stopped early and also lost
        // a detector gives the stop first, then the loss.
        for (const Side side : bothSides) {
            const AnalysisReport& report = side == Side::left ? a : b;
            const std::shared_ptr<const PrintJob>& job = document(side).job();
            const QString name = job ? QString::fromStdString(job->source.filename().string()) : QString();
            if (report.budgetStop)
                notices.push_back(AppStrings::compareAnalysisNotice(
                    name, AppStrings::analysisStoppedAtBudget(report.budgetStop->examinedLayers,
                                                              report.budgetStop->layerCount)));
            if (report.isDegraded)
                notices.push_back(AppStrings::compareAnalysisNotice(name, AppStrings::analysisDegraded()));
        }
        setAnalysisMetrics(std::move(metrics), std::move(notices));
    } else {
        // Takes back metrics shown earlier, and the default argument clears the notices with them.
        setAnalysisMetrics(std::nullopt);
    }
}

bool ComparisonViewModel::isAnalyzing() const
{
    return std::ranges::any_of(sides_, [](const SideState& state) { return isRunning(state.analysis.get()); });
}

// Can be true together with isAnalyzing(), when one side has failed and the other still runs.
bool ComparisonViewModel::analysisFailed() const
{
    return std::ranges::any_of(sides_, [](const SideState& state) { return hasFailed(state.analysis.get()); });
}

void ComparisonViewModel::setPosition(double position)
{
    // The position is stored before the signal, so a listener that reads it back gets the new one.
    // It is not clamped here: the caller keeps it within 0 … 1.
    if (position != position_) {
        position_ = position;
        emit positionChanged();
    }
    // Runs for an unchanged position too, so that a scene whose job arrived later can be brought
    // to it.
    for (const Side side : bothSides)
        apply(side);
    emit positionShown();
}

// Position 0 is the start of the first layer and 1 that of the last. With 5 layers, 0.6 gives x =
// 2.4, so index 2 and fraction 0.4; position 1 gives index 4 and fraction 0.
ComparisonViewModel::LayerPlace ComparisonViewModel::layerPlace(double position, std::int64_t layerCount)
{
    if (layerCount <= 0)
        return {};
    const double x = position * double(layerCount - 1);
    // With 101 layers, 0.29 can come out a hair under 29, and plain truncation would show layer
    // 28. The minimum keeps the index on the last layer.
    const auto index = std::min(layerCount - 1, std::int64_t(std::trunc(x + layerEpsilon)));
    return {index, x - double(index)};
}

void ComparisonViewModel::apply(Side side)
{
    DocumentViewModel& target = document(side);
    const std::int64_t count = layerCountOf(target);
    // A side still loading is skipped, and the other one moves alone.
    if (count == 0)
        return;
    const LayerPlace place = layerPlace(position_, count);
    target.scene().showLayer(place.index, place.fraction);
}

std::int64_t ComparisonViewModel::displayedLayer(Side side) const
{
    const std::int64_t count = layerCountOf(document(side));
    // Uses the same mapping as apply(), so number and scene agree: 5 layers at 0.6 give index 2,
    // shown as layer 3.
    return count == 0 ? 0 : layerPlace(position_, count).index + 1;
}

std::vector<TimelineMarker> ComparisonViewModel::timelineMarkers(const AnalysisViewModel* analysis,
                                                                 const DocumentViewModel& document)
{
    const std::int64_t count = layerCountOf(document);
    // Below two layers the divisor count − 1 would be zero or negative.
    if (!analysis || count < 2)
        return {};
    std::vector<TimelineMarker> markers;
    for (const Risk& risk : analysis->risks()) {
        if (risk.severity == Severity::info)
            continue;
        // Placed by layer on the shared position's scale, not by time.
        const double position = double(risk.layerRange.lower) / double(count - 1);
        // The inverse of layerPlace(): a risk from index 2 of 5 layers sits at 2 / 4 = 0.5, and
        // going there shows index 2 again.
        markers.push_back({Uuid::random(), position, risk.severity, AppStrings::title(risk.kind)});
    }
    return markers;
}

// Runs on closing and again on destruction, so it has to bear repeated calls and sides whose
// analysis was never made.
void ComparisonViewModel::stop()
{
    for (SideState& state : sides_) {
        state.read->cancel();
        state.timing->cancel();
    }
    for (SideState& state : sides_) {
        if (state.document->isLoading())
            state.document->cancel();
    }
    for (SideState& state : sides_) {
        if (state.analysis)
            state.analysis->cancel();
    }
}

void ComparisonViewModel::setCostRates(std::optional<PrintCost::Rates> rates)
{
    if (rates == costRates_)
        return;
    costRates_ = rates;
    emit costRatesChanged();
}

void ComparisonViewModel::setAnalysisMetrics(std::optional<std::vector<PrintJobComparison::Metric>> metrics,
                                             std::vector<QString> notices)
{
    // Both are compared, as a notice can change while the numbers stay equal. While the reports
    // are awaited, each refresh passes none again and ends here.
    if (metrics == analysisMetrics_ && notices == analysisNotices_)
        return;
    analysisMetrics_ = std::move(metrics);
    analysisNotices_ = std::move(notices);
    emit analysisMetricsChanged();
}

void ComparisonViewModel::setMarkers(Side side, std::vector<TimelineMarker> markers)
{
    std::vector<TimelineMarker>& stored = sideState(side).markers;
    // Markers compare with their identities, so a rebuilt list that holds any always notifies.
    if (stored == markers)
        return;
    stored = std::move(markers);
    // Each side has its own signal, so a listener can follow just one.
    if (side == Side::left)
        emit leftMarkersChanged();
    else
        emit rightMarkersChanged();
}

} // namespace stratavue
