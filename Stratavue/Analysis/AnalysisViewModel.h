#pragma once

#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeAnalysis/Risk.h"
#include "GcodeAnalysis/Severity.h"
#include "GcodeAnalysis/Uuid.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeRender/RiskOverlay.h"
#include "Stratavue/Analysis/AnalysisPhase.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace stratavue {

struct AnalysisProgress;
class AnalysisRepository;
class BackgroundWork;

// The analysis of one document: runs the repository on a worker thread, one run at a time,
// and publishes its phase, the risks as they are found and the finished report on the GUI
// thread. A cancelled or superseded run writes nothing. Setters notify only on change, except
// a found risk, which always notifies. GUI thread only.
class AnalysisViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(stratavue::AnalysisPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(std::vector<stratavue::Risk> risks READ risks NOTIFY risksChanged)
    Q_PROPERTY(std::optional<stratavue::Uuid> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(stratavue::MaterialProfile profile READ profile WRITE setProfile NOTIFY profileChanged)
    Q_PROPERTY(std::vector<stratavue::MaterialProfile> profiles READ profiles NOTIFY profilesChanged)

public:
    using Phase = AnalysisPhase;

    // Idle, no risks; the profile is the built-in one of the job's material, else `fallback`
    // (then marked as guessed). Starts nothing.
    AnalysisViewModel(std::shared_ptr<const PrintJob> job, std::vector<MaterialProfile> profiles,
                      MaterialProfile fallback, std::shared_ptr<const AnalysisRepository> repository,
                      QObject* parent = nullptr);
    // Stops the run in flight and waits for its worker.
    ~AnalysisViewModel() override;

    // Starts a new run, abandoning the one in progress; returns at once. A print that deposits
    // almost nothing is not analysed: the phase fails at once with the reader's warning, so that
    // no risk score vouches for it.
    void run();
    // The reader found that the print deposits almost no filament: it has no analysis nor score.
    bool depositsNothing() const;
    // The file never commands the extruder (a laser or milling job): no filament, so no material
    // profile applies to it either.
    bool commandsNoExtrusion() const;
    // Stops the run in progress and goes back to idle; keeps the risks found so far.
    void cancel();

    const Phase& phase() const { return phase_; }
    bool isRunning() const { return isRunning_; }
    // The report of the last finished run while the phase is done.
    const std::optional<AnalysisReport>& report() const
    {
        return phase_.kind == Phase::Kind::done ? phase_.report : noReport_;
    }
    const std::vector<Risk>& risks() const { return risks_; }
    // The scene's overlay of the finished report's risks, made with the report on the worker;
    // empty until a run finishes.
    const RiskOverlay& riskOverlay() const { return riskOverlay_; }
    // The risks of the shown severities (all when none is chosen).
    std::vector<Risk> visibleRisks() const;
    // Risks of that severity in the whole list.
    int count(Severity severity) const;

    const std::optional<Uuid>& selection() const { return selection_; }
    void setSelection(std::optional<Uuid> selection);
    const std::set<Severity>& shownSeverities() const { return shownSeverities_; }
    void setShownSeverities(std::set<Severity> severities);

    const MaterialProfile& profile() const { return profile_; }
    // A profile that differs from the current one runs the analysis again.
    void setProfile(const MaterialProfile& profile);
    bool profileWasGuessed() const { return profileWasGuessed_; }
    const std::vector<MaterialProfile>& profiles() const { return profiles_; }
    // Replaces the offered profiles and takes the entry with the current profile's id, if any.
    void updateProfiles(std::vector<MaterialProfile> profiles);

    const PrintJob& job() const { return *job_; }
    const std::shared_ptr<const PrintJob>& sharedJob() const { return job_; }
    // True from run() until cancel() or the next run(), also after the run ended.
    bool hasTask() const { return task_.has_value(); }

signals:
    void phaseChanged();
    void isRunningChanged();
    void reportChanged();
    void risksChanged();
    void selectionChanged();
    void shownSeveritiesChanged();
    void profileChanged();
    void profilesChanged();

private:
    // What a run hands over: each element, the finished one with the overlay of its risks.
    struct Delivery;

    void deliver(std::uint64_t generation, Delivery&& delivery);
    void fail(std::uint64_t generation, const QString& text);
    void setPhase(Phase phase);
    void setRisks(std::vector<Risk> risks);
    void setTask(std::optional<std::uint64_t> task);

    std::shared_ptr<const PrintJob> job_;
    std::shared_ptr<const AnalysisRepository> repository_;
    Phase phase_;
    std::vector<Risk> risks_;
    std::optional<Uuid> selection_;
    std::set<Severity> shownSeverities_;
    MaterialProfile profile_;
    bool profileWasGuessed_ = false;
    std::vector<MaterialProfile> profiles_;
    std::optional<std::uint64_t> task_;            // generation of the last started run
    std::optional<Uuid> reportId_;                 // of the report last announced
    const std::optional<AnalysisReport> noReport_; // what report() is outside the done phase
    RiskOverlay riskOverlay_;
    bool isRunning_ = false;

    std::uint64_t generation_ = 0;
    std::unique_ptr<BackgroundWork> work_;
};

} // namespace stratavue
