/*
 * Runs the analysis of one print job on a worker and publishes its phase, risks, overlay and
 * report through signals. run() clears the earlier result and starts a stream under a new
 * generation number; the worker posts each element as a Delivery, and deliver() or fail() applies
 * it only while task_ still holds that number. Setters notify only on a real change, except that
 * each found risk always notifies. Changing the profile starts a new run by itself, whereas
 * construction does not.
 */
#include "Stratavue/Analysis/AnalysisViewModel.h"

#include "Stratavue/Model/ChangedValue.h"

#include "GcodeAnalysis/AnalysisProgress.h"
#include "GcodeCore/Cancelled.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisStrings.h"
#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/BackgroundWork.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(analysisLog, "com.orvalent.stratavue.analysis")

} // namespace

// A finished report's risks are held twice (the report and the list) and indexed for the scene:
// a report may name millions of segments, so the copy and the index are made on the worker and
// the GUI thread only moves them in.
struct AnalysisViewModel::Delivery {
    AnalysisProgress element;
    std::vector<Risk> risks; // a copy of the finished report's risks; empty with the other elements
    RiskOverlay overlay;     // of the finished report's risks; empty with the other elements
};

AnalysisViewModel::AnalysisViewModel(std::shared_ptr<const PrintJob> job, std::vector<MaterialProfile> profiles,
                                     MaterialProfile fallback, std::shared_ptr<const AnalysisRepository> repository,
                                     QObject* parent)
    : QObject(parent), job_(std::move(job)), repository_(std::move(repository)), profiles_(std::move(profiles)),
      work_(std::make_unique<BackgroundWork>(this, BackgroundWork::Priority::belowInterface))
{
    // Reads job_ because the parameter has been moved from; the job must not be null. A material
    // without a built-in profile takes the fallback and is marked as guessed.
    if (auto builtIn = MaterialProfile::profile(job_->filament.material)) {
        profile_ = std::move(*builtIn);
    } else {
        profile_ = std::move(fallback);
        profileWasGuessed_ = true;
    }
}

AnalysisViewModel::~AnalysisViewModel()
{
    work_.reset(); // stops and joins the run in flight before the object goes
}

bool AnalysisViewModel::depositsNothing() const
{
    return std::ranges::any_of(job_->warnings, &ParseWarning::depositsNothing);
}

bool AnalysisViewModel::commandsNoExtrusion() const
{
    return std::ranges::any_of(job_->warnings, [](const ParseWarning& warning) {
        return warning.code() == ParseWarning::Code::noExtrusionCommanded;
    });
}

// Also serves as a restart: the run in flight is cancelled and its risks, selection and overlay
// are dropped before anything new begins.
void AnalysisViewModel::run()
{
    work_->cancel();
    setRisks({});
    setSelection(std::nullopt);
    riskOverlay_ = {};
    if (depositsNothing()) {
        // An empty bed has no risk to find, and a score of 100 would call it a clean print.
        setTask(std::nullopt);
        setPhase(Phase::failed(AppStrings::message(commandsNoExtrusion() ? ParseWarning::noExtrusionCommanded()
                                                                         : ParseWarning::noExtrusion())));
        return;
    }
    setPhase(Phase::running(0.0));

    // Tells this run's deliveries from those of earlier ones: if run 1 still has an element queued
    // when run 2 starts, it carries 1 while task_ holds 2, and deliver() ignores it.
    const std::uint64_t generation = ++generation_;
    // The worker captures its own copies of the profile and the shared pointers and never touches
    // this object, so a profile change during the run cannot reach it.
    work_->stream<Delivery>(
        [repository = repository_, job = job_, profile = profile_](std::stop_token stop,
                                                                   const std::function<void(Delivery)>& post) {
            try {
                repository->analyze(
                    job, profile,
                    [&](const AnalysisProgress& element) {
                        // Spares a stopped run the costly copy and index of a finished report.
                        if (stop.stop_requested()) {
                            return;
                        }
                        Delivery delivery{element, {}, {}};
                        if (const auto* finished = std::get_if<AnalysisProgress::Finished>(&element.value)) {
                            delivery.risks = finished->report.risks;
                            delivery.overlay = RiskPresentation::makeRiskOverlay(finished->report.risks);
                        }
                        post(std::move(delivery));
                    },
                    stop);
            } catch (const Cancelled&) {
                // Superseded or cancelled: nothing is written.
            }
        },
        [this, generation](Delivery&& delivery) { deliver(generation, std::move(delivery)); },
        [this, generation](WorkFailure&& failure) {
            // The reason is for the log; the window says it in the user's words.
            qCWarning(analysisLog, "analysis failed: %s", failure.what.c_str());
            fail(generation, AppStrings::analysisFailedDetail());
        });
    setTask(generation);
}

// task_ stays set after a run has finished or failed, so the running flag is tested separately: a
// done or failed phase survives cancel(), and only a running one returns to idle. Risks found so
// far stay in the list.
void AnalysisViewModel::cancel()
{
    if (task_) {
        work_->cancel();
        setTask(std::nullopt);
    }
    if (isRunning_) {
        setPhase(Phase::idle());
    }
}

void AnalysisViewModel::deliver(std::uint64_t generation, Delivery&& delivery)
{
    // An empty task_ differs from every generation, so this also covers a plain cancel.
    if (task_ != generation) {
        return; // cancelled or superseded
    }
    AnalysisProgress& element = delivery.element;
    if (const auto* examined = std::get_if<AnalysisProgress::Examined>(&element.value)) {
        // Guards the division. The index counts from zero, so index 3 of 10 layers gives 0.4 and
        // the last layer gives 1.0 while the phase is still running.
        if (examined->layerCount >= 1) {
            setPhase(Phase::running(double(examined->layerIndex + 1) / double(examined->layerCount)));
        }
    } else if (auto* found = std::get_if<AnalysisProgress::Found>(&element.value)) {
        risks_.push_back(std::move(found->risk));
        emit risksChanged(); // every found risk notifies
    } else {
        auto& finished = std::get<AnalysisProgress::Finished>(element.value);
        // Overlay and risks are in place before the phase turns done, so slots that react to
        // phaseChanged read the final list. The overlay has no signal here and goes first, so
        // slots of risksChanged find it updated too.
        riskOverlay_ = std::move(delivery.overlay);
        setRisks(std::move(delivery.risks));
        setPhase(Phase::done(std::move(finished.report)));
    }
}

// Risks delivered before the failure are kept; only the phase changes.
void AnalysisViewModel::fail(std::uint64_t generation, const QString& text)
{
    if (task_ != generation) {
        return;
    }
    setPhase(Phase::failed(text));
}

void AnalysisViewModel::setPhase(Phase phase)
{
    // Compared before the move below overwrites the old phase. Signals follow in a fixed order,
    // phase, running flag, report, so a slot of phaseChanged still sees the old running flag.
    const bool changed = !(phase_ == phase);
    phase_ = std::move(phase);
    if (changed) {
        emit phaseChanged();
    }
    if (assignIfChanged(isRunning_, phase_.kind == Phase::Kind::running)) {
        emit isRunningChanged();
    }
    // The report is the done phase's own (never copied here); it changes with its identity.
    const std::optional<AnalysisReport>& shown = report();
    // Leaving the done phase clears the id and notifies as well, so a restart announces that the
    // old report is gone.
    if (assignIfChanged(reportId_, shown ? std::optional<Uuid>(shown->id) : std::nullopt)) {
        emit reportChanged();
    }
}

// Clearing a list that is already empty emits nothing.
void AnalysisViewModel::setRisks(std::vector<Risk> risks)
{
    if (assignIfChanged(risks_, std::move(risks))) {
        emit risksChanged();
    }
}

void AnalysisViewModel::setTask(std::optional<std::uint64_t> task) { task_ = task; }

std::vector<Risk> AnalysisViewModel::visibleRisks() const
{
    // An empty set means no filter, not that everything is hidden.
    if (shownSeverities_.empty()) {
        return risks_;
    }
    std::vector<Risk> visible;
    std::copy_if(risks_.begin(), risks_.end(), std::back_inserter(visible),
                 [&](const Risk& risk) { return shownSeverities_.contains(risk.severity); });
    return visible;
}

// Counts across all risks, whatever severities are shown.
int AnalysisViewModel::count(Severity severity) const
{
    return static_cast<int>(
        std::count_if(risks_.begin(), risks_.end(), [&](const Risk& risk) { return risk.severity == severity; }));
}

void AnalysisViewModel::setSelection(std::optional<Uuid> selection)
{
    if (assignIfChanged(selection_, selection)) {
        emit selectionChanged();
    }
}

void AnalysisViewModel::setShownSeverities(std::set<Severity> severities)
{
    if (assignIfChanged(shownSeverities_, std::move(severities))) {
        emit shownSeveritiesChanged();
    }
}

// An equal profile returns early and keeps the present result. Otherwise profileChanged goes out
// while the old risks are still listed; run() then clears them.
void AnalysisViewModel::setProfile(const MaterialProfile& profile)
{
    if (profile_ == profile) {
        return;
    }
    profile_ = profile;
    emit profileChanged();
    run();
}

void AnalysisViewModel::updateProfiles(std::vector<MaterialProfile> profiles)
{
    if (assignIfChanged(profiles_, std::move(profiles))) {
        emit profilesChanged();
    }
    // Matched by id, then compared by value in setProfile(): editing the profile in use starts a
    // new run, editing another does not. If the id is no longer in the list, the current profile
    // stays in use.
    const auto match = std::find_if(profiles_.begin(), profiles_.end(),
                                    [&](const MaterialProfile& entry) { return entry.id == profile_.id; });
    if (match != profiles_.end()) {
        setProfile(*match);
    }
}

} // namespace stratavue
