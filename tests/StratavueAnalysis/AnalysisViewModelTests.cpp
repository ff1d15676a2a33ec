/*
 * Runs AnalysisViewModel against a repository that plays prepared scripts, and once against the
 * real engine on a fixture. A test lists Steps, Analysis wires them to a model, and run() leads to
 * a call of analyze on a worker, which hands the elements over one by one. The test then waits for
 * the model's phase, risks or report to show the outcome. Tests that cancel or supersede a run
 * first wait until the worker stands at a gate, act on the model, and only then call release(), so
 * the order of events does not depend on thread timing.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"
#include "tests/support/TestArtifacts.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/GcodeParser.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Model/AppStrings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

using Examined = AnalysisProgress::Examined;

// One element of a scripted stream, a failure, or a pause until the test releases it.
struct Step {
    // The helpers below fill just one of the three fields. Were several set, analyze would take
    // them in the order gate, error, element, and a step with an error would never deliver its
    // element.
    std::optional<AnalysisProgress> element;
    std::optional<std::string> error;
    bool gate = false;
};

Step element(AnalysisProgress progress) { return Step{std::move(progress), std::nullopt, false}; }
Step failure(std::string text) { return Step{std::nullopt, std::move(text), false}; }
Step gate() { return Step{std::nullopt, std::nullopt, true}; }

// Plays one script per call, on the worker that calls it.
class ScriptedRepository final : public AnalysisRepository {
public:
    explicit ScriptedRepository(std::vector<std::vector<Step>> scripts) : scripts_(std::move(scripts)) {}

    // A script ends in one of three ways: it runs out and returns normally, a stop request turns
    // into Cancelled, or an error step throws. Nothing adds a Finished element by itself, so a
    // script without one ends with no report.
    void analyze(std::shared_ptr<const PrintJob>, const MaterialProfile& profile,
                 const AnalysisProgressCallback& onProgress, std::stop_token stop) const override
    {
        // Taken atomically, since a superseded run may still be on its worker when the next one
        // starts. It counts runs begun, not runs completed.
        const int call = calls.fetch_add(1);
        {
            std::lock_guard lock(mutex_);
            profiles.push_back(profile);
        }
        // Calls beyond the last script repeat it: with two scripts, calls 0, 1 and 2 play scripts
        // 0, 1 and 1. The list needs at least one script, if only an empty one; with none, at()
        // throws std::out_of_range.
        const auto& script = scripts_.at(std::min<std::size_t>(std::size_t(call), scripts_.size() - 1));
        for (const Step& step : script) {
            if (step.gate) {
                // The lock lives only in this block, so the mutex is free again when onProgress is
                // called and release() cannot be held up by a callback.
                std::unique_lock lock(mutex_);
                waiting = true;
                // Wakes on release() or on a stop request, whichever comes first. After a stop
                // open_ may still be false, which is why the stop check comes after the wait: a
                // cancelled run leaves here with Cancelled and does not play the steps behind the
                // gate.
                released_.wait(lock, stop, [&] { return open_; });
                waiting = false;
            }
            if (stop.stop_requested()) {
                throw Cancelled();
            }
            if (step.error) {
                throw std::runtime_error(*step.error);
            }
            if (step.element) {
                onProgress(*step.element);
            }
        }
    }

    void release()
    {
        // open_ changes under the mutex so that the change cannot fall between a worker's test of
        // the condition and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }

    // What the test reads back; the repository is used through its const interface.
    mutable std::atomic<int> calls{0};
    // True only while a worker is at a gate. Atomic because the tests poll it without taking the
    // mutex.
    mutable std::atomic<bool> waiting{false};
    // One entry for each call, added under mutex_ before the script starts. The test that reads it
    // does so once the run is done.
    mutable std::vector<MaterialProfile> profiles;

private:
    std::vector<std::vector<Step>> scripts_;
    mutable std::mutex mutex_;
    // The _any variant is needed for the wait that takes a stop token; std::condition_variable has
    // none.
    mutable std::condition_variable_any released_;
    // Never set back to false: after one release() every later gate, in any script, lets its
    // worker straight through.
    bool open_ = false;
};

// Each call draws a new id, so a test keeps the Risk it made and compares with that one or selects
// by its id.
Risk makeRisk(Severity severity, int layer)
{
    Risk risk;
    risk.id = Uuid::random();
    risk.severity = severity;
    risk.layerRange = LayerRange{layer, layer};
    return risk;
}

// The id is new on each call, so two reports over the same risks are still different reports.
// Tests that check which run won compare these ids.
AnalysisReport makeReport(std::vector<Risk> risks)
{
    return AnalysisReport(Uuid::random(), "/tmp/made-up.gcode", MaterialProfile::pla(), std::move(risks), false,
                          std::chrono::duration<double>(0.1));
}

AnalysisProgress found(const Risk& risk) { return AnalysisProgress{AnalysisProgress::Found{risk}}; }
AnalysisProgress finished(const AnalysisReport& report) { return AnalysisProgress{AnalysisProgress::Finished{report}}; }
AnalysisProgress examined(int index, int count) { return AnalysisProgress{Examined{index, count}}; }

std::shared_ptr<const PrintJob> jobOf(FilamentInfo::Material material)
{
    // Works on a copy, because the material has to be set and the job is shared as const
    // afterwards.
    auto job = std::make_shared<PrintJob>(*evenJob(4, 2, 40.0));
    job->filament.material = material;
    return job;
}

// Gives equal values on every call, so a fresh customProfile() can be compared with one handed to
// the model earlier.
MaterialProfile customProfile()
{
    MaterialProfile profile = MaterialProfile::pla();
    profile.id = "custom";
    profile.maximumOverhangAngle = 50.0;
    return profile;
}

struct Analysis {
    std::shared_ptr<ScriptedRepository> repository;
    std::unique_ptr<AnalysisViewModel> model;

    explicit Analysis(std::vector<std::vector<Step>> scripts,
                      std::shared_ptr<const PrintJob> job = jobOf(FilamentInfo::Material::pla))
        : repository(std::make_shared<ScriptedRepository>(std::move(scripts)))
    {
        // The application has to exist before the model is built, as the model's signals and the
        // waiting depend on it.
        ensureApplication();
        model = std::make_unique<AnalysisViewModel>(
            std::move(job), std::vector<MaterialProfile>{MaterialProfile::pla(), customProfile()}, customProfile(),
            repository);
    }
    bool waitForPhase(AnalysisPhase::Kind kind)
    {
        // Looks at the kind alone: running(0.25) and running(0.5) are the same here, and a
        // failure's text or a done phase's report needs its own check.
        return waitUntil([&] { return model->phase().kind == kind; });
    }
};

} // namespace

// The profile list handed over holds only PLA and the custom one, yet ASA must give "abs", so the
// match cannot be limited to that list. Materials without a match get the custom profile passed as
// third argument and are marked as guessed. Creating the model must not start a run.
TEST(AnalysisViewModel, ProfileOfTheJobsMaterial)
{
    struct Case {
        const char* name;
        FilamentInfo::Material material;
        std::string expectedProfile;
        bool guessed;
    };
    const Case cases[] = {
        {"PLA", FilamentInfo::Material::pla, "pla", false},
        {"ASA takes ABS", FilamentInfo::Material::asa, "abs", false},
        {"TPU has no built-in profile", FilamentInfo::Material::tpu, "custom", true},
        {"unknown", FilamentInfo::Material::unknown, "custom", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis analysis(std::vector<std::vector<Step>>{{}}, jobOf(c.material));
        EXPECT_EQ(analysis.model->profile().id, c.expectedProfile);
        EXPECT_EQ(analysis.model->profileWasGuessed(), c.guessed);
        EXPECT_EQ(analysis.model->phase(), AnalysisPhase::idle());
        EXPECT_FALSE(analysis.model->hasTask());
    }
}

TEST(AnalysisViewModel, ARunPublishesFractionsRisksAndTheReport)
{
    const Risk a = makeRisk(Severity::warning, 1);
    const Risk b = makeRisk(Severity::critical, 2);
    const AnalysisReport report = makeReport({a, b}); // report order: b, a
    // Progress counts the layer as completed: examined(0, 4) gives (0 + 1) / 4 = 0.25 and
    // examined(1, 4) gives 0.5. The step examined(3, 0) has a count of zero, so no fraction can be
    // formed, and it must leave no phase behind.
    Analysis analysis({{element(examined(0, 4)), element(examined(3, 0)), element(found(a)), element(examined(1, 4)),
                        element(found(b)), element(finished(report))}});
    AnalysisViewModel& model = *analysis.model;
    model.setSelection(a.id);

    // Connected before run(), because running(0.0) is already set when run() returns and would be
    // missed afterwards.
    std::vector<AnalysisPhase> phases;
    std::vector<std::vector<Risk>> lists;
    QObject::connect(&model, &AnalysisViewModel::phaseChanged, [&] { phases.push_back(model.phase()); });
    QObject::connect(&model, &AnalysisViewModel::risksChanged, [&] { lists.push_back(model.risks()); });

    model.run();
    // These checks hold although the worker may already be playing its script: what it reports
    // must not show in the model before the test starts waiting.
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(model.phase(), AnalysisPhase::running(0.0));
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_FALSE(model.report().has_value());
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::done));

    EXPECT_EQ(phases, (std::vector<AnalysisPhase>{AnalysisPhase::running(0.0), AnalysisPhase::running(0.25),
                                                  AnalysisPhase::running(0.5), AnalysisPhase::done(report)}));
    // No empty list comes first, since the model had no risks to clear. The last list is the
    // report's own, with the critical b ahead of the warning a, and replaces the order of
    // discovery.
    EXPECT_EQ(lists, (std::vector<std::vector<Risk>>{{a}, {a, b}, {b, a}}));
    EXPECT_FALSE(model.isRunning());
    ASSERT_TRUE(model.report().has_value());
    EXPECT_EQ(model.report()->id, report.id);
    EXPECT_TRUE(model.hasTask()); // kept after the run ended
}

TEST(AnalysisViewModel, APrintThatDepositsNothingHasNoAnalysisNorScore)
{
    auto job = std::make_shared<PrintJob>(*evenJob(4, 2, 40.0));
    job->warnings.push_back(ParseWarning::noExtrusion());
    const AnalysisReport report = makeReport({});
    Analysis analysis({{element(finished(report))}}, job);
    AnalysisViewModel& model = *analysis.model;
    EXPECT_TRUE(model.depositsNothing());

    // The failure is there as soon as run() returns, without any waiting, and a second run() gives
    // the same. The zero calls below show that the repository is never asked.
    for (int run = 0; run < 2; ++run) {
        model.run();
        EXPECT_EQ(model.phase().kind, AnalysisPhase::Kind::failed);
        EXPECT_EQ(model.phase().failure, AppStrings::message(ParseWarning::noExtrusion()));
        EXPECT_FALSE(model.report().has_value());
        EXPECT_FALSE(model.isRunning());
    }
    EXPECT_EQ(analysis.repository->calls.load(), 0);

    Analysis clean({{element(finished(report))}});
    EXPECT_FALSE(clean.model->depositsNothing());
}

TEST(AnalysisViewModel, ACachedReportJumpsStraightToDone)
{
    const AnalysisReport report = makeReport({makeRisk(Severity::info, 0)});
    Analysis analysis({{element(finished(report))}});
    QSignalSpy phases(analysis.model.get(), &AnalysisViewModel::phaseChanged);
    analysis.model->run();
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::done));
    // Just running(0.0) and done: without an Examined element there is no fraction in between.
    EXPECT_EQ(phases.count(), 2);
    EXPECT_EQ(analysis.model->risks(), report.risks);
}

TEST(AnalysisViewModel, CancelMidRunKeepsTheRisksFoundSoFar)
{
    const Risk a = makeRisk(Severity::warning, 1);
    const Risk b = makeRisk(Severity::warning, 2);
    Analysis analysis({{element(found(a)), element(found(b)), gate(), element(finished(makeReport({a, b})))}});
    AnalysisViewModel& model = *analysis.model;
    model.run();
    // Both conditions matter: the risks must have reached the model, and the worker must be at the
    // gate, so that the cancel falls between the second risk and the report.
    ASSERT_TRUE(waitUntil([&] { return model.risks().size() == 2 && analysis.repository->waiting; }));
    model.cancel();
    EXPECT_EQ(model.phase(), AnalysisPhase::idle());
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.risks(), (std::vector<Risk>{a, b}));
    EXPECT_FALSE(model.report().has_value());
    EXPECT_FALSE(model.hasTask());
    analysis.repository->release();
    // A condition that never holds makes this a plain pause, giving a late report the time to
    // arrive and spoil the idle phase.
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(model.phase(), AnalysisPhase::idle());
}

TEST(AnalysisViewModel, ASupersededRunWritesNothingMore)
{
    const Risk a = makeRisk(Severity::warning, 1);
    const Risk late = makeRisk(Severity::critical, 3);
    const Risk c = makeRisk(Severity::info, 0);
    const AnalysisReport second = makeReport({c});
    Analysis analysis({{element(found(a)), gate(), element(found(late)), element(finished(makeReport({a, late})))},
                       {element(examined(0, 2)), element(found(c)), element(finished(second))}});
    AnalysisViewModel& model = *analysis.model;
    model.run();
    // Waiting for the gate also makes sure that the first run has taken script 0, so the next call
    // gets script 1.
    ASSERT_TRUE(waitUntil([&] { return model.risks().size() == 1 && analysis.repository->waiting; }));

    model.run();
    EXPECT_TRUE(model.risks().empty());
    EXPECT_EQ(model.phase(), AnalysisPhase::running(0.0));
    analysis.repository->release();
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::done));
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(model.report()->id, second.id);
    EXPECT_EQ(model.risks(), std::vector<Risk>{c});
}

// The overlay of a report's segments comes with the report, made on the worker; a new run
// clears it and a superseded run's overlay never lands.
TEST(AnalysisViewModel, TheFinishedReportComesWithTheOverlayOfItsSegments)
{
    Risk stale = makeRisk(Severity::critical, 1);
    stale.segments = {SegmentRef(1, 0), SegmentRef(1, 1)};
    Risk warning = makeRisk(Severity::warning, 2);
    warning.segments = {SegmentRef(2, 0), SegmentRef(3, 4)};
    Risk info = makeRisk(Severity::info, 3);
    info.segments = {SegmentRef(3, 4), SegmentRef(3, 5)};
    // The third script brings no report, so nothing can refill the overlay after the last run()
    // clears it. Its gate no longer holds, since release() was called before.
    Analysis analysis(
        {{gate(), element(finished(makeReport({stale})))}, {element(finished(makeReport({warning, info})))}, {gate()}});
    AnalysisViewModel& model = *analysis.model;
    model.run();
    ASSERT_TRUE(waitUntil([&] { return analysis.repository->waiting.load(); }));
    model.run(); // supersedes the first
    analysis.repository->release();
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::done));
    waitUntil([] { return false; }, 100ms);
    const RiskOverlay& overlay = model.riskOverlay();
    // Three distinct segments: (3, 4) is in both risks but counts once and takes the higher level,
    // 2 for the warning over 1 for the info. The stale risk's (1, 0) stays at 0.
    EXPECT_EQ(overlay.size(), 3u);
    EXPECT_EQ(overlay.level(1, 0), 0);
    EXPECT_EQ(overlay.level(2, 0), 2);
    EXPECT_EQ(overlay.level(3, 4), 2);
    EXPECT_EQ(overlay.level(3, 5), 1);

    model.run();
    EXPECT_TRUE(model.riskOverlay().isEmpty());
}

TEST(AnalysisViewModel, AnErrorAfterOneFoundRisk)
{
    const Risk a = makeRisk(Severity::warning, 1);
    Analysis analysis({{element(found(a)), failure("the disk went away")}});
    analysis.model->run();
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::failed));
    // The engine's own words go to the log; the window reads French.
    EXPECT_EQ(analysis.model->phase(),
              AnalysisPhase::failed(
                  QStringLiteral("Une erreur inattendue a interrompu l’analyse. Relancez-la pour réessayer.")));
    EXPECT_EQ(analysis.model->risks(), std::vector<Risk>{a});
    EXPECT_FALSE(analysis.model->report().has_value());
    EXPECT_FALSE(analysis.model->isRunning());
}

// After the end of a run, cancel() must leave phase, risks and report as they are, unlike a cancel
// in mid-run, which returns the phase to idle.
TEST(AnalysisViewModel, CancelOutsideARunOnlyDropsTheTask)
{
    const AnalysisReport report = makeReport({makeRisk(Severity::info, 0)});
    struct Case {
        const char* name;
        std::vector<Step> script;
        AnalysisPhase::Kind kind;
    };
    const Case cases[] = {
        {"done", {element(finished(report))}, AnalysisPhase::Kind::done},
        {"failed", {failure("no")}, AnalysisPhase::Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis analysis({c.script});
        analysis.model->run();
        ASSERT_TRUE(analysis.waitForPhase(c.kind));
        const AnalysisPhase phase = analysis.model->phase();
        const auto risks = analysis.model->risks();
        const bool hadReport = analysis.model->report().has_value();
        analysis.model->cancel();
        EXPECT_EQ(analysis.model->phase(), phase);
        EXPECT_EQ(analysis.model->risks(), risks);
        EXPECT_EQ(analysis.model->report().has_value(), hadReport);
        EXPECT_FALSE(analysis.model->hasTask());
    }
    Analysis idle(std::vector<std::vector<Step>>{{}});
    idle.model->cancel();
    EXPECT_EQ(idle.model->phase(), AnalysisPhase::idle());
}

TEST(AnalysisViewModel, ProfileChangesRunOnlyWhenTheProfileDiffers)
{
    Analysis analysis({{element(finished(makeReport({})))}});
    AnalysisViewModel& model = *analysis.model;
    // The job is PLA, so this is the profile already in use and nothing starts.
    model.setProfile(MaterialProfile::pla());
    EXPECT_EQ(analysis.repository->calls, 0);
    EXPECT_FALSE(model.hasTask());

    MaterialProfile changed = MaterialProfile::pla();
    // The id stays "pla" and only a threshold moves, so the comparison has to cover the values and
    // not just the id.
    changed.minimumLayerTime += 1.0;
    model.setProfile(changed);
    EXPECT_TRUE(model.isRunning());
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::done));
    EXPECT_EQ(analysis.repository->calls, 1);
    EXPECT_EQ(analysis.repository->profiles.back(), changed);

    // The custom profile's thresholds change while it is in use: a new run.
    model.setProfile(customProfile());
    // The call count alone is reached while the run is still going, and an idle model alone does
    // not tell how many runs there were, so both are awaited.
    ASSERT_TRUE(waitUntil([&] { return analysis.repository->calls == 2 && !model.isRunning(); }));
    MaterialProfile newCustom = customProfile();
    newCustom.maximumBridgeLength = 99.0;
    model.updateProfiles({MaterialProfile::pla(), newCustom});
    EXPECT_EQ(model.profile(), newCustom);
    ASSERT_TRUE(waitUntil([&] { return analysis.repository->calls == 3 && !model.isRunning(); }));

    // A list without the current id keeps the profile and runs nothing.
    model.updateProfiles({MaterialProfile::petg()});
    EXPECT_EQ(model.profiles(), std::vector<MaterialProfile>{MaterialProfile::petg()});
    EXPECT_EQ(model.profile(), newCustom);
    EXPECT_FALSE(model.isRunning());
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(analysis.repository->calls, 3);
}

TEST(AnalysisViewModel, SeverityFilterAndCounts)
{
    const std::vector<Risk> risks{makeRisk(Severity::warning, 0), makeRisk(Severity::critical, 1),
                                  makeRisk(Severity::warning, 2)};
    Analysis analysis({{element(finished(makeReport(risks)))}});
    AnalysisViewModel& model = *analysis.model;
    model.run();
    ASSERT_TRUE(analysis.waitForPhase(AnalysisPhase::Kind::done));
    EXPECT_EQ(model.visibleRisks().size(), 3u);
    model.setShownSeverities({Severity::critical});
    ASSERT_EQ(model.visibleRisks().size(), 1u);
    EXPECT_EQ(model.visibleRisks()[0].severity, Severity::critical);
    // Counts cover all the risks, whatever the filter shows: two warnings remain counted while
    // only the critical one is visible.
    EXPECT_EQ(model.count(Severity::warning), 2);
    EXPECT_EQ(model.count(Severity::info), 0);
}

TEST(AnalysisViewModel, PhasesCompareReportsByIdentity)
{
    AnalysisReport report = makeReport({});
    AnalysisReport sameId = makeReport({makeRisk(Severity::info, 0)});
    // Same id but different risks, and the phases must still be equal; two empty reports with
    // their own ids must not be.
    sameId.id = report.id;
    EXPECT_EQ(AnalysisPhase::done(report), AnalysisPhase::done(sameId));
    EXPECT_NE(AnalysisPhase::done(report), AnalysisPhase::done(makeReport({})));
    EXPECT_NE(AnalysisPhase::running(0.5), AnalysisPhase::running(0.25));
    EXPECT_NE(AnalysisPhase::idle(), AnalysisPhase::running(0.0));
    EXPECT_EQ(AnalysisPhase::failed(QStringLiteral("x")), AnalysisPhase::failed(QStringLiteral("x")));
}

TEST(AnalysisViewModel, TheRealEngineOnAFixture)
{
    // Needed here because this test builds its model without Analysis, which otherwise sees to it.
    ensureApplication();
    const auto file = fixturePath("cube-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(std::filesystem::exists(file));
    auto job = std::make_shared<const PrintJob>(GcodeParser{}.parseSynchronously(file, {}));
    auto repository = std::make_shared<EngineAnalysisRepository>(std::make_shared<AnalysisEngine>());
    AnalysisViewModel model(job, MaterialProfile::builtIn(), MaterialProfile::pla(), repository);
    model.run();
    ASSERT_TRUE(waitUntil([&] { return model.phase().kind == AnalysisPhase::Kind::done; }));
    EXPECT_EQ(model.risks(), model.report()->risks);
    EXPECT_EQ(model.report()->source, job->source);
}
