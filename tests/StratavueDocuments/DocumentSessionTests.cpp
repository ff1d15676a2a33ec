/*
 * Follows a DocumentSession from the arrival of a print job to playback, analysis and risk focus.
 * Most tests use a recording scene, which notes the calls the player makes, and a repository that
 * replays a prepared list of analysis results. A job arrives through jobArrived together with the
 * settings and a stored window state; the controller, the analysis and the view state can then be
 * read from the session. Analysis results come in later, so tests that need them start the run and
 * wait for the report. The last test replaces the recorders with a real file, the drawn scene and
 * the real clock.
 */
#include "tests/StratavuePlayer/PlayerTestSupport.h"
#include "tests/support/TestArtifacts.h"

#include "GcodeCore/Cancelled.h"
#include "Stratavue/Analysis/AnalysisRepository.h"
#include "Stratavue/Analysis/AnalysisViewModel.h"
#include "Stratavue/Documents/DocumentSession.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "Stratavue/Model/PrintJobSceneAdapter.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlaybackViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

using ShowLayer = RecordingScene::ShowLayer;

// Plays its elements, holding before each one until the stop token or the gate opens.
class ListRepository final : public AnalysisRepository {
public:
    // Filled by a test before the run starts, as analyze reads it without a lock. When empty, a
    // run ends at once and reports nothing.
    std::vector<AnalysisProgress> elements;
    // Mutable because analyze is const, and atomic so that a test can read it while a run is going
    // on in another thread.
    mutable std::atomic<int> runs{0};

    void analyze(std::shared_ptr<const PrintJob>, const MaterialProfile&, const AnalysisProgressCallback& onProgress,
                 std::stop_token stop) const override
    {
        ++runs;
        for (const AnalysisProgress& element : elements) {
            // The token is looked at before each element, so a stop takes effect between two of
            // them. What was already reported stays reported, and the exception marks the run as
            // cancelled, not finished.
            if (stop.stop_requested()) {
                throw Cancelled();
            }
            onProgress(element);
        }
    }
};

// The id is new on each call, so two risks with equal values still count as different ones when
// selected. The box is fixed, which gives the focus test a known value to compare.
Risk riskAt(Severity severity, int layer, std::vector<SegmentRef> segments = {})
{
    Risk risk;
    risk.id = Uuid::random();
    risk.severity = severity;
    risk.layerRange = LayerRange{layer, layer + 1};
    risk.bounds = BoundingBox{glm::vec3(1.0f), glm::vec3(2.0f)};
    risk.segments = std::move(segments);
    return risk;
}

struct Session {
    TestSettings settings;
    // Points into the scene owned by the session, so it is valid only as long as the session
    // lives.
    RecordingDocumentScene* scene = nullptr;
    std::shared_ptr<ListRepository> repository = std::make_shared<ListRepository>();
    std::unique_ptr<DocumentSession> session;

    explicit Session(bool analyzesOnOpen = false)
    {
        ensureApplication();
        // Set before any job arrives, since the arrival is the moment at which an analysis may
        // start by itself.
        settings.settings.setAnalyzesOnOpen(analyzesOnOpen);
        auto owned = std::make_unique<RecordingDocumentScene>();
        // The pointer must be taken before the move below, which leaves the unique_ptr empty.
        scene = owned.get();
        DocumentSession::Options options;
        options.scene = std::move(owned);
        // Captures this, so a Session has to stay where it was built; a moved one would leave the
        // function pointing at the old object.
        options.analysisRepository = [this] { return repository; };
        session = std::make_unique<DocumentSession>(std::move(options));
    }
    RecordingScene& calls() { return scene->player; }
};

} // namespace

TEST(DocumentSession, APlayerRestoredFromStoredValues)
{
    struct Case {
        const char* name;
        bool multiTool;
        WindowState stored;
        ColorMode expectedMode;
        bool expectedPane;
        double expectedPosition;
    };
    // Stored values are checked before use, not simply copied. Modes that cannot be restored fall
    // back to filament while the pane setting of the same row is still honoured, and the position
    // 1.5 is brought back to 1.0.
    const Case cases[] = {
        {"speed colours, pane, a quarter in",
         false,
         {0.25, QStringLiteral("speed"), true, {}},
         ColorMode::speed,
         true,
         0.25},
        {"the defaults", false, WindowState{}, ColorMode::filament, true, 1.0},
        {"risk colours are not restored",
         false,
         {0.5, QStringLiteral("risk"), false, {}},
         ColorMode::filament,
         false,
         0.5},
        {"tool colours need several tools",
         false,
         {0.5, QStringLiteral("tool"), true, {}},
         ColorMode::filament,
         true,
         0.5},
        {"tool colours with several tools", true, {0.5, QStringLiteral("tool"), true, {}}, ColorMode::tool, true, 0.5},
        {"an unknown mode and a position outside 0 … 1",
         false,
         {1.5, QStringLiteral("plaid"), true, {}},
         ColorMode::filament,
         true,
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        // Works on a copy of the job so that its tool list can be changed. Two used tools are what
        // makes the stored tool colours acceptable.
        auto job = std::make_shared<PrintJob>(*evenJob(4, 4, 40.0));
        if (c.multiTool) {
            job->usedTools = {0, 1};
        }
        // The spy has to be connected before jobArrived, which creates the controller and signals
        // it during the call.
        QSignalSpy controllerChanged(s.session.get(), &DocumentSession::controllerChanged);
        s.session->jobArrived(job, s.settings.settings, c.stored, QStringLiteral("cube.gcode"));
        PlayerController* controller = s.session->controller();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controllerChanged.count(), 1);
        EXPECT_EQ(controller->colorMode(), c.expectedMode);
        const DocumentViewState* view = s.session->viewState();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->showsGcodePane(), c.expectedPane);
        EXPECT_EQ(controller->playback().storedPosition(), c.expectedPosition);
        EXPECT_EQ(view->documentFileName(), QStringLiteral("cube.gcode"));
        EXPECT_EQ(s.session->recenterToken(), 1);
        // The scene shows the restored moment.
        const int layer = controller->playback().currentLayer();
        // Looks at the last ShowLayer call only, so the scene may be told about other layers on
        // the way as long as it ends on the restored one.
        EXPECT_EQ(s.calls().callsOf<ShowLayer>().back().index, layer);
        const auto state = s.session->sceneState();
        ASSERT_TRUE(state.has_value());
        // sceneState is what gets saved later, so it must report the corrected values and not the
        // stored ones.
        EXPECT_EQ(state->position, c.expectedPosition);
        EXPECT_EQ(state->colorMode, QString::fromLatin1(toString(c.expectedMode)));
    }
}

TEST(DocumentSession, ALaterJobReplacesNothing)
{
    Session s;
    auto job = evenJob(4, 4, 40.0);
    s.session->jobArrived(job, s.settings.settings, WindowState{}, std::nullopt);
    PlayerController* controller = s.session->controller();
    AnalysisViewModel* analysis = s.session->analysis();
    // Differs from the first job in layers, colours, position and name. The controller and
    // analysis keep their identity and the colours stay at filament; only the file name and the
    // recenter token, from 1 to 2, move on.
    s.session->jobArrived(evenJob(2, 2, 20.0), s.settings.settings, {0.1, QStringLiteral("speed"), false, {}},
                          QStringLiteral("again.gcode"));
    EXPECT_EQ(s.session->controller(), controller);
    EXPECT_EQ(s.session->analysis(), analysis);
    EXPECT_EQ(controller->colorMode(), ColorMode::filament);
    EXPECT_EQ(s.session->viewState()->documentFileName(), QStringLiteral("again.gcode"));
    EXPECT_EQ(s.session->recenterToken(), 2);
}

TEST(DocumentSession, TheAnalysisRunsOnOpenOnlyWhenAsked)
{
    for (const bool onOpen : {false, true}) {
        SCOPED_TRACE(onOpen);
        Session s(onOpen);
        // One Finished element is enough to make a report appear, even without risks.
        s.repository->elements = {AnalysisProgress{AnalysisProgress::Finished{}}};
        EXPECT_FALSE(s.session->sceneState().has_value());
        s.session->jobArrived(evenJob(4, 4, 40.0), s.settings.settings, WindowState{}, std::nullopt);
        ASSERT_NE(s.session->analysis(), nullptr);
        EXPECT_EQ(s.session->source().layerCount(), 4); // the text side has the job either way
        if (onOpen) {
            ASSERT_TRUE(waitUntil([&] { return s.session->analysis()->report().has_value(); }));
        } else {
            // Nothing signals that a run did not happen. The condition never holds, so this just
            // lets 50 ms pass in which an unwanted run would show up; its result is ignored on
            // purpose.
            waitUntil([] { return false; }, 50ms);
            EXPECT_EQ(s.repository->runs, 0);
            EXPECT_EQ(s.session->analysis()->phase(), AnalysisPhase::idle());
        }
    }
}

TEST(DocumentSession, RisksReachThePlayerOncePerFinishedReport)
{
    Session s;
    const Risk warning = riskAt(Severity::warning, 1, {SegmentRef(1, 0)});
    const Risk critical = riskAt(Severity::critical, 2, {SegmentRef(2, 1)});
    AnalysisReport report(Uuid::random(), "/tmp/made-up.gcode", MaterialProfile::pla(), {warning, critical}, false,
                          std::chrono::duration<double>(0.1));
    // Both risks are first reported singly and then together in the finished report. The single
    // overlay expected below shows that the Found steps do not reach the player.
    s.repository->elements = {AnalysisProgress{AnalysisProgress::Found{warning}},
                              AnalysisProgress{AnalysisProgress::Found{critical}},
                              AnalysisProgress{AnalysisProgress::Finished{report}}};
    s.session->jobArrived(evenJob(4, 4, 40.0), s.settings.settings, WindowState{}, std::nullopt);
    s.session->analysis()->run();
    ASSERT_TRUE(waitUntil([&] { return s.session->analysis()->report().has_value(); }));
    const auto overlays = s.calls().callsOf<RiskOverlay>();
    ASSERT_EQ(overlays.size(), 1u);
    // The arguments are the layer and segment of the critical risk, whose level is 3.
    EXPECT_EQ(overlays[0].level(2, 1), 3);
    EXPECT_EQ(s.session->controller()->riskMarkers().size(), 2u);
    // Both risks get a marker, but only the critical one, on layer 2, becomes a stop. The warning
    // on layer 1 does not.
    EXPECT_EQ(s.session->controller()->playback().stopLayers(), std::vector<int>{2});
}

TEST(DocumentSession, ChoosingARiskTwiceTogglesTheFocus)
{
    Session s;
    const Risk risk = riskAt(Severity::critical, 2, {SegmentRef(2, 0)});
    s.session->jobArrived(evenJob(4, 4, 40.0), s.settings.settings, WindowState{}, std::nullopt);
    // Gives the player risk colours to switch to. Without applied risks, focusing leaves the
    // colour mode alone, as the next test shows.
    s.session->controller()->applyRisks(std::vector<Risk>{risk});
    // The arrival of the job has already raised the token, so later values are compared with this
    // one and not with zero.
    const std::int64_t token = s.session->recenterToken();

    s.session->focus(risk);
    EXPECT_EQ(s.session->analysis()->selection(), risk.id);
    EXPECT_EQ(s.session->controller()->playback().currentLayer(), 2);
    // The playhead goes to the start of the risk's layer: layer 2 of 4 equally long ones begins at
    // 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(s.session->controller()->playback().storedPosition(), 0.5);
    EXPECT_EQ(s.session->controller()->colorMode(), ColorMode::risk);
    auto focus = s.calls().callsOf<RecordingScene::Focus>();
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].bounds, risk.bounds);
    EXPECT_EQ(focus[0].level, std::uint8_t(3));
    EXPECT_EQ(s.session->recenterToken(), token + 1);

    // The same id is already selected, so this call clears the selection. The scene still gets a
    // Focus call, now with neither bounds nor level, and the token rises again.
    s.session->focus(risk);
    EXPECT_EQ(s.session->analysis()->selection(), std::nullopt);
    focus = s.calls().callsOf<RecordingScene::Focus>();
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_FALSE(focus[1].bounds.has_value());
    EXPECT_FALSE(focus[1].level.has_value());
    EXPECT_EQ(s.session->recenterToken(), token + 2);
}

TEST(DocumentSession, FocusWithoutAnalysisOrWithoutPlayer)
{
    // No job has arrived, so there is neither player nor analysis. The call must leave the scene
    // and the token untouched.
    Session none;
    none.session->focus(riskAt(Severity::warning, 1));
    EXPECT_TRUE(none.calls().calls.empty());
    EXPECT_EQ(none.session->recenterToken(), 0);

    Session s;
    // Builds the player directly instead of going through jobArrived. The token is 1 at the end,
    // so the single step comes from focus and not from this call.
    s.session->preparePlayer(evenJob(4, 4, 40.0), s.settings.settings, QString(), true, -1.0);
    const Risk risk = riskAt(Severity::warning, 3);
    s.session->focus(risk);
    EXPECT_EQ(s.session->controller()->playback().currentLayer(), 3);
    EXPECT_EQ(s.session->controller()->colorMode(), ColorMode::filament); // no risk overlay: not offered
    // A warning has level 2, one below critical.
    EXPECT_EQ(s.calls().callsOf<RecordingScene::Focus>().back().level, std::uint8_t(2));
    EXPECT_EQ(s.session->recenterToken(), 1);
}

TEST(DocumentSession, StopEndsEveryBackgroundTask)
{
    Session s;
    // A larger job than elsewhere, so the kinematics computation is unlikely to be over before
    // stop is called.
    s.session->jobArrived(evenJob(60, 400, 600.0), s.settings.settings, WindowState{}, std::nullopt);
    s.session->analysis()->run();
    s.session->controller()->recomputeKinematics();
    s.session->controller()->playback().togglePlayback();
    s.session->stop();
    // The controller and the analysis still exist after stop and can be asked about their state;
    // only their work has ended.
    EXPECT_FALSE(s.session->controller()->hasKinematicsTask());
    EXPECT_FALSE(s.session->analysis()->isRunning());
    EXPECT_FALSE(s.session->analysis()->hasTask());
    EXPECT_FALSE(s.session->controller()->clock().isRunning());
    s.session->stop(); // nothing left to stop
    // Allows time for a late result from the cancelled task. The kinematics must still be empty
    // afterwards, so a result that arrives after stop is dropped.
    waitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(s.session->controller()->kinematics().has_value());
}

TEST(DocumentSession, WindowStateRoundTripsThroughTheStore)
{
    Session s;
    InMemoryWindowStateStore store;
    const QString path = QStringLiteral("/prints/cube.gcode");
    // A path that was never saved loads as the default state, so a first opening needs no special
    // case.
    EXPECT_EQ(store.load(path), WindowState{});
    s.session->jobArrived(evenJob(4, 4, 40.0), s.settings.settings, store.load(path), std::nullopt);
    s.session->controller()->playback().setPosition(0.3);
    s.session->controller()->setColorMode(ColorMode::layer);
    const auto state = s.session->sceneState();
    ASSERT_TRUE(state.has_value());
    // The session only supplies its state; writing it to the store is up to the caller. The last
    // field does not come from sceneState and is added here.
    store.save(path, WindowState{state->position, state->colorMode, state->showsGcodePane, QStringLiteral("summary")});

    // A new session with its own settings, so the position and colours can only have come through
    // the store.
    Session reopened;
    reopened.session->jobArrived(evenJob(4, 4, 40.0), reopened.settings.settings, store.load(path), std::nullopt);
    EXPECT_EQ(reopened.session->controller()->playback().storedPosition(), 0.3);
    EXPECT_EQ(reopened.session->controller()->colorMode(), ColorMode::layer);
}

// The real road: the file is read into the drawn scene, the player replays it at ×64 with the
// real clock and the scene shows the layer the playback stands on.
TEST(DocumentSession, AFixturePlaysInRealTime)
{
    // Needed here because this test does not use the Session helper, which would otherwise do it.
    ensureApplication();
    const auto file = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    ASSERT_TRUE(std::filesystem::exists(file));
    std::vector<std::byte> data = test::readWholeFile(file);

    TestSettings settings;
    settings.settings.setAnalyzesOnOpen(false);
    DocumentSession session;
    session.document().load(SharedBytes(std::move(data)), file);
    // The job exists only once the document is ready, and it is passed on by hand below. Reading a
    // file does not by itself create the player in this test.
    ASSERT_TRUE(waitUntil([&] { return session.document().phase().kind == DocumentViewModel::Phase::Kind::ready; }));
    session.jobArrived(session.document().job(), settings.settings, WindowState{}, QStringLiteral("cube.gcode"));

    PlayerController& controller = *session.controller();
    // A cast to a reference throws if the scene is of another type, so the test fails here instead
    // of going on with a null pointer.
    const auto& drawn = dynamic_cast<PrintJobSceneAdapter&>(session.document().scene()).scene();
    const int layerCount = int(controller.job().layers.size());
    ASSERT_GT(layerCount, 10);
    // The default state places the playhead at 1.0, so the finished print is shown: with 50
    // layers, index 49.
    EXPECT_EQ(drawn.currentLayerIndex(), layerCount - 1);

    controller.playback().setSpeed(PlaybackSpeed::times(64));
    controller.playback().togglePlayback(); // from the end: starts again at 0
    EXPECT_EQ(controller.playback().storedPosition(), 0.0);
    // Counts ticks instead of waiting a fixed time, so a slow machine needs longer but does not
    // fail for that reason.
    QSignalSpy ticked(&controller.clock(), &PlaybackClock::ticked);
    ASSERT_TRUE(waitUntil([&] { return ticked.count() >= 20; }));
    // Playback must stand still before the values are compared, or a tick between two reads would
    // make them disagree.
    controller.playback().setPlaying(false);

    // The position is a share of the estimated time: 0.25 of a 600 second print is 150 seconds.
    // Looking up the layer at that time gives a second route to the answer the playback reports.
    const double expectedTime = controller.playback().storedPosition() * controller.job().estimatedDuration.count();
    EXPECT_GT(expectedTime, 0.0);
    const int layer = controller.playback().currentLayer();
    EXPECT_EQ(layer, *controller.job().layerIndex(Seconds{expectedTime}));
    EXPECT_EQ(drawn.currentLayerIndex(), layer);
    // The drawn fraction may differ from the exact one by up to 1/1024 of a layer, about 0.001;
    // the 1e-9 leaves room for floating-point rounding.
    EXPECT_NEAR(drawn.currentFraction(), controller.playback().fractionInLayer(), 1.0 / 1024 + 1e-9);
}
