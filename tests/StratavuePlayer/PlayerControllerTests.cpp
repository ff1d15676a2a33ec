/*
 * Checks the controller that ties a print, the settings, the replay model and the scene together.
 * The RecordingScene keeps the calls it gets, so callsOf<T>() tells what was sent, in which order
 * and how often. Building a controller already sends the look and the position and starts a
 * re-timing of the print on a worker. Its result arrives later through the event loop, so tests
 * that depend on it wait for kinematics() with waitUntil(). Until then the duration of a print
 * whose estimate was only computed counts as unknown.
 */
#include "PlayerTestSupport.h"

#include "Stratavue/Analysis/RiskPresentation.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlaybackViewModel.h"
#include "Stratavue/Player/PlayerController.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

using ShowLayer = RecordingScene::ShowLayer;

Risk risk(Severity severity, int firstLayer, std::vector<SegmentRef> segments = {}, RiskKind kind = RiskKind::overhang)
{
    Risk r;
    r.id = Uuid::random();
    r.kind = kind;
    r.severity = severity;
    r.layerRange = LayerRange{firstLayer, firstLayer + 1};
    r.segments = std::move(segments);
    return r;
}

// Only the acceleration differs from the custom preset, so a change in the re-timed duration can
// come from nothing else.
PrinterPreset presetWithAcceleration(double acceleration)
{
    PrinterPreset preset = PrinterPreset::preset(QStringLiteral("custom"));
    preset.acceleration = acceleration;
    return preset;
}

// The job builders return const jobs; a test edits its own copy. A controller is handed the
// pointer, not another copy, so edits made after building one touch the job it was given.
std::shared_ptr<PrintJob> copyOf(const std::shared_ptr<const PrintJob>& job)
{
    return std::make_shared<PrintJob>(*job);
}

// One controller with the settings and the scene it works on. The controller uses both by
// reference, so it is declared last and therefore destroyed first. It is held by pointer so that
// it can be built in the constructor's body, after ensureApplication().
struct Player {
    TestSettings settings;
    RecordingScene scene;
    std::unique_ptr<PlayerController> controller;

    explicit Player(std::shared_ptr<const PrintJob> job)
    {
        ensureApplication();
        controller = std::make_unique<PlayerController>(std::move(job), scene, settings.settings);
    }
    PlaybackViewModel& playback() { return controller->playback(); }
    std::size_t showCalls() const { return scene.callsOf<ShowLayer>().size(); }
};

} // namespace

// The set-up order is fixed: style, plate size, tool colours, then the layer shown. The look comes
// first so that the print is not shown before its plate and colours are set. Colour mode, filter
// and section cut are not sent, as the four calls show.
TEST(PlayerController, SetUpPushesTheLookThenThePosition)
{
    auto job = copyOf(evenJob(10, 4, 100.0));
    job->filament.toolColors = {0xFF8000u, 0x12FF8000u};
    Player player(job);
    const auto& calls = player.scene.calls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::get<StudioStyle>(calls[0]), player.settings.settings.studioStyle());
    EXPECT_EQ(std::get<glm::vec2>(calls[1]), glm::vec2(250.0f, 210.0f));
    // Both tool colours give this orange: red, green and blue are the low three bytes, and the
    // 0x12 above them is dropped instead of being taken for an alpha. 0x80 is 128 of 255.
    const RenderColor orange{1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
    EXPECT_EQ(std::get<std::vector<RenderColor>>(calls[2]), (std::vector<RenderColor>{orange, orange}));
    EXPECT_EQ(std::get<ShowLayer>(calls[3]), (ShowLayer{9, 1.0}));

    const PlayerController& c = *player.controller;
    EXPECT_EQ(c.colorMode(), ColorMode::filament);
    EXPECT_EQ(c.filter(), SegmentFilter(111));
    EXPECT_EQ(c.sectionCut(), SectionCut{});
    EXPECT_FALSE(c.hasRiskOverlay());
    // Progress inside a layer is counted in 512 steps, so a finished last layer is step 512 of
    // layer 9.
    EXPECT_EQ(c.appliedProgress(), (PlayerController::AppliedProgress{9, 512}));
}

// The call is made with an empty list rather than left out.
TEST(PlayerController, WithoutToolColoursTheSceneGetsAnEmptyList)
{
    Player player(evenJob(3, 1, 30.0));
    EXPECT_EQ(player.scene.callsOf<std::vector<RenderColor>>(), (std::vector<std::vector<RenderColor>>{{}}));
}

// The printer is chosen in three stages: the one named in the file, then the default from the
// settings, then the first preset if that default is unknown. Only the first stage counts as
// detected, and the plate sent to the scene follows the choice.
TEST(PlayerController, PrinterChoice)
{
    struct Case {
        const char* name;
        std::optional<std::string> printerModel;
        QString defaultPrinter;
        QString expectedPrinter;
        bool detected;
        glm::vec2 expectedPlate;
    };
    const Case cases[] = {
        {"a recognised printer wins",
         "Bambu Lab A1 mini",
         QStringLiteral("creality-k1"),
         QStringLiteral("bambu-a1-mini"),
         true,
         {180.0f, 180.0f}},
        {"else the settings' default",
         std::nullopt,
         QStringLiteral("creality-k1"),
         QStringLiteral("creality-k1"),
         false,
         {220.0f, 220.0f}},
        {"an unknown default gives the first preset",
         std::nullopt,
         QStringLiteral("no-such-printer"),
         QStringLiteral("prusa-mk4"),
         false,
         {250.0f, 210.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ensureApplication();
        auto job = copyOf(evenJob(3, 2, 30.0));
        job->printerModel = c.printerModel;
        TestSettings settings;
        settings.settings.setDefaultPrinterID(c.defaultPrinter);
        RecordingScene scene;
        PlayerController controller(job, scene, settings.settings);
        EXPECT_EQ(controller.printer().id, c.expectedPrinter);
        EXPECT_EQ(controller.detectedPrinter().has_value(), c.detected);
        EXPECT_EQ(scene.callsOf<glm::vec2>(), std::vector<glm::vec2>{c.expectedPlate});
    }
}

// A model without a preset of its own but with a declared bed becomes a custom printer of that
// size, shown under the name from the file; falling back to the default would put a 180 mm print
// on a 250 × 210 plate. If the model says nothing useful, the aliases are searched, and
// Creality@K1 leads to the K1 preset.
TEST(PlayerController, AFileOfAnotherPrinterIsReplayedOnItsOwnBed)
{
    struct Case {
        const char* name;
        std::optional<std::string> printerModel;
        std::vector<std::string> aliases;
        std::optional<BedArea> bed;
        QString expectedPrinter;
        glm::vec2 expectedPlate;
        QString shownName;
    };
    const Case cases[] = {
        {"a Prusa MINI on its 180 mm bed, not on the default MK4's",
         "MINI",
         {"Original Prusa MINI & MINI+"},
         BedArea{{0, 0}, {180, 180}},
         QStringLiteral("custom"),
         {180.0f, 180.0f},
         QStringLiteral("MINI")},
        {"a K1C named by its settings",
         "Generic Klipper Printer",
         {"Creality@K1"},
         std::nullopt,
         QStringLiteral("creality-k1"),
         {220.0f, 220.0f},
         QStringLiteral("Creality K1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ensureApplication();
        auto job = copyOf(evenJob(3, 2, 30.0));
        job->printerModel = c.printerModel;
        job->printerAliases = c.aliases;
        job->declaredBed = c.bed;
        TestSettings settings;
        RecordingScene scene;
        PlayerController controller(job, scene, settings.settings);
        EXPECT_EQ(controller.printer().id, c.expectedPrinter);
        ASSERT_TRUE(controller.detectedPrinter().has_value());
        EXPECT_EQ(scene.callsOf<glm::vec2>(), std::vector<glm::vec2>{c.expectedPlate});
        EXPECT_EQ(controller.printerName(), c.shownName);
    }
}

// The setting gives the playback its first value, and the controller's setter writes both, so the
// choice holds for the next player. Running it for both values rules out a constant that happens
// to match.
TEST(PlayerController, StopAtRisksComesFromTheSettingsAndGoesBack)
{
    ensureApplication();
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        TestSettings settings;
        settings.settings.setStopsAtCriticalRisks(on);
        RecordingScene scene;
        PlayerController controller(evenJob(3, 2, 30.0), scene, settings.settings);
        EXPECT_EQ(controller.playback().stopsAtRisks(), on);
        controller.setStopsAtRisks(!on);
        EXPECT_EQ(controller.playback().stopsAtRisks(), !on);
        EXPECT_EQ(settings.settings.stopsAtCriticalRisks(), !on);
    }
}

// Switching the stops off during a replay must change the playback and the setting without pausing
// either the playback or the clock that drives it.
TEST(PlayerController, TheStopToggleWhilePlayingKeepsTheClockRunning)
{
    Player player(evenJob(10, 2, 100.0));
    player.settings.settings.setStopsAtCriticalRisks(true);
    player.controller->setStopsAtRisks(true);
    // A new player stands at the end; playing from there would leave nothing to run.
    player.playback().setPosition(0.0);
    player.playback().setPlaying(true);
    ASSERT_TRUE(player.controller->clock().isRunning());
    player.controller->setStopsAtRisks(false);
    EXPECT_FALSE(player.playback().stopsAtRisks());
    EXPECT_FALSE(player.settings.settings.stopsAtCriticalRisks());
    EXPECT_TRUE(player.controller->clock().isRunning());
    EXPECT_TRUE(player.playback().isPlaying());
}

TEST(PlayerController, WindowSubtitle)
{
    auto job = copyOf(evenJob(245, 1, 2 * 3600 + 5 * 60 + 30));
    job->slicer = SlicerInfo{SlicerInfo::Flavor::prusaSlicer, "PrusaSlicer", std::string("2.8.1")};
    // Reads the job at each call, so the edits made to it between the checks show up in the next
    // subtitle.
    const auto known = [&] { return PrintDuration{.source = job->durationSource, .total = job->estimatedDuration}; };
    // The duration is rounded to whole minutes: 2 h 05 min 30 s is 125.5 min and becomes 2 h 06.
    // Missing parts, such as the version or the slicer, go together with their separator.
    EXPECT_EQ(PlayerController::windowSubtitle(*job, known()),
              QStringLiteral("PrusaSlicer 2.8.1 · 245 couches · 2 h 06"));
    job->slicer->version.reset();
    EXPECT_EQ(PlayerController::windowSubtitle(*job, known()), QStringLiteral("PrusaSlicer · 245 couches · 2 h 06"));
    job->slicer.reset();
    job->estimatedDuration = Seconds{12 * 60 + 59};
    EXPECT_EQ(PlayerController::windowSubtitle(*job, known()), QStringLiteral("245 couches · 13 min"));
    job->layers.resize(1);
    EXPECT_EQ(PlayerController::windowSubtitle(*job, known()), QStringLiteral("1 couche · 13 min"));
    // A time not yet known is said to be computed, never replaced by the reader's clock.
    EXPECT_EQ(PlayerController::windowSubtitle(*job, PrintDuration{}),
              QString::fromUtf8("1 couche · calcul de la durée…"));
}

// The scene is called only when the rounded step changes, which spares it from redrawing for tiny
// moves. With one layer the position is the fraction in it: 1/1024 × 512 = 0.5 rounds up to step
// 1, and 3/2048 × 512 = 0.75 is still step 1.
TEST(PlayerController, PlaybackReachesTheSceneOncePerStep)
{
    // One layer over the whole 100 s print: a step is 100/512 s.
    Player player(evenJob(1, 8, 100.0));
    struct Case {
        const char* name;
        double position;
        std::optional<ShowLayer> expected; // none: the scene is not called
    };
    const Case cases[] = {
        {"the start", 0.0, ShowLayer{0, 0.0}},
        {"just below half a step stays at step 0", 1.0 / 1024 - 1e-9, std::nullopt},
        {"exactly half a step rounds away from zero", 1.0 / 1024, ShowLayer{0, 1.0 / 512}},
        {"less than a step further", 1.0 / 1024 + 1.0 / 2048, std::nullopt},
        {"the end", 1.0, ShowLayer{0, 1.0}},
    };
    // The cases share one player and build on each other: whether a call is expected depends on
    // the step the case before left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = player.showCalls();
        player.playback().setPosition(c.position);
        player.controller->applyPlayback(); // a second call at the same position changes nothing
        const auto shown = player.scene.callsOf<ShowLayer>();
        if (c.expected) {
            ASSERT_EQ(shown.size(), before + 1);
            EXPECT_EQ(shown.back(), *c.expected);
        } else {
            EXPECT_EQ(shown.size(), before);
        }
    }
}

// One list of risks feeds three things. Markers are made for warnings and critical risks inside
// the job, at layer / layer count, so 4 / 20 = 0.2. Stops come from critical risks only. The
// overlay takes segments from risks of each severity, info included.
TEST(PlayerController, RisksBecomeMarkersStopsAndOverlay)
{
    Player player(evenJob(20, 4, 200.0));
    const std::vector<Risk> risks{
        risk(Severity::info, 3, {SegmentRef(3, 1)}),
        risk(Severity::warning, 4, {SegmentRef(4, 0), SegmentRef(12, 2)}),
        risk(Severity::critical, 12, {SegmentRef(12, 2)}, RiskKind::bridge),
        risk(Severity::critical, 12, {}),
        risk(Severity::critical, 40, {}), // outside the job: no marker
    };
    player.controller->applyRisks(risks);

    const auto& markers = player.controller->riskMarkers();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_DOUBLE_EQ(markers[0].position, 0.2);
    EXPECT_EQ(markers[0].severity, Severity::warning);
    EXPECT_EQ(markers[0].title, AppStrings::title(RiskKind::overhang));
    EXPECT_DOUBLE_EQ(markers[1].position, 0.6);
    EXPECT_EQ(markers[1].title, AppStrings::title(RiskKind::bridge));
    // The two critical risks of layer 12 give two markers but one stop. Layer 40 stays in the list
    // although the job has 20 layers: playback never gets there, so it cannot cause a stop.
    EXPECT_EQ(player.playback().stopLayers(), (std::vector<int>{12, 40}));
    EXPECT_TRUE(player.controller->hasRiskOverlay());
    const auto overlays = player.scene.callsOf<RiskOverlay>();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].level(3, 1), 1);
    EXPECT_EQ(overlays[0].level(4, 0), 2);
    // The warning and the critical risk both name this segment; the higher level wins, and the
    // segment counts once in the size below.
    EXPECT_EQ(overlays[0].level(12, 2), 3);
    EXPECT_EQ(overlays[0].size(), 3u);

    // Without risks the risk colours are not kept.
    player.controller->setColorMode(ColorMode::risk);
    player.controller->applyRisks({});
    EXPECT_EQ(player.controller->colorMode(), ColorMode::filament);
    EXPECT_TRUE(player.controller->riskMarkers().empty());
    EXPECT_TRUE(player.playback().stopLayers().empty());
    EXPECT_FALSE(player.controller->hasRiskOverlay());
    EXPECT_TRUE(player.scene.callsOf<RiskOverlay>().back().isEmpty());
    EXPECT_EQ(player.scene.callsOf<ColorMode>().back(), ColorMode::filament);
}

TEST(PlayerController, AvailableColourModes)
{
    auto job = copyOf(evenJob(3, 2, 30.0));
    Player single(job);
    EXPECT_EQ(single.controller->availableColorModes(),
              (std::vector<ColorMode>{ColorMode::filament, ColorMode::movement, ColorMode::speed, ColorMode::layer}));
    // The first player was given this same job, so its modes are checked before the second tool is
    // added.
    job->usedTools = {0, 1};
    Player multi(job);
    // The risk mode needs an overlay, and one info risk with a segment is enough. The tool mode
    // needs more than one tool.
    multi.controller->applyRisks(std::vector<Risk>{risk(Severity::info, 0, {SegmentRef(0, 0)})});
    EXPECT_EQ(multi.controller->availableColorModes(),
              (std::vector<ColorMode>{ColorMode::filament, ColorMode::movement, ColorMode::speed, ColorMode::layer,
                                      ColorMode::risk, ColorMode::tool}));
}

// An acceleration is used only if it is finite and above 1; otherwise 2500 takes its place. The
// limit itself is excluded: 1.0 falls back, 1.5 is used. Each result is compared with a schedule
// computed directly for the expected value.
TEST(PlayerController, ReTimingFallsBackOnUnusableAccelerations)
{
    auto job = evenJob(6, 20, 60.0);
    Player player(job);
    struct Case {
        const char* name;
        double acceleration;
        double used;
    };
    const Case cases[] = {
        {"zero", 0.0, 2500.0},
        {"one", 1.0, 2500.0},
        {"infinite", std::numeric_limits<double>::infinity(), 2500.0},
        {"not a number", std::nan(""), 2500.0},
        {"just above one", 1.5, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.controller->setPrinter(presetWithAcceleration(c.acceleration));
        player.controller->recomputeKinematics();
        // The old result is cleared at once, before the worker answers, so a duration for the
        // former printer is not shown in the meantime.
        EXPECT_FALSE(player.controller->kinematics().has_value());
        ASSERT_TRUE(waitUntil([&] { return player.controller->kinematics().has_value(); }));
        const auto expected = MotionKinematics::schedule(*job, MotionKinematics::Limits(c.used));
        EXPECT_DOUBLE_EQ(player.controller->kinematics()->total.count(), expected.total.count());
        EXPECT_FALSE(player.controller->hasKinematicsTask());
    }
}

// A new request replaces the one under way: of two in a row only the second may be stored,
// whichever worker finishes first. Otherwise a slow result for the old acceleration could
// overwrite the right one.
TEST(PlayerController, OnlyTheLatestReTimingIsStored)
{
    auto job = evenJob(40, 200, 400.0);
    Player player(job);
    // Lets the re-timing started by the constructor finish, so that its signal is not among those
    // counted below.
    ASSERT_TRUE(waitUntil([&] { return player.controller->kinematics().has_value(); }));
    QSignalSpy changed(player.controller.get(), &PlayerController::kinematicsChanged);

    player.controller->setPrinter(presetWithAcceleration(100.0));
    player.controller->recomputeKinematics();
    player.controller->setPrinter(presetWithAcceleration(20000.0));
    player.controller->recomputeKinematics();
    EXPECT_FALSE(player.controller->kinematics().has_value());
    ASSERT_TRUE(waitUntil([&] { return player.controller->kinematics().has_value(); }));
    waitUntil([] { return false; }, 200ms); // a late first result would arrive now
    const auto expected = MotionKinematics::schedule(*job, MotionKinematics::Limits(20000.0));
    EXPECT_DOUBLE_EQ(player.controller->kinematics()->total.count(), expected.total.count());
    // The second clear is told as well, although the result was already empty by then.
    EXPECT_EQ(changed.count(), 3); // two clears and one result

    // A cancelled re-timing stores nothing.
    player.controller->recomputeKinematics();
    player.controller->cancelKinematics();
    EXPECT_FALSE(player.controller->hasKinematicsTask());
    // The condition is never true, so this simply runs the event loop for the whole time and gives
    // a stray result the chance to arrive.
    waitUntil([] { return false; }, 300ms);
    EXPECT_FALSE(player.controller->kinematics().has_value());
}

// A slicer's estimate is kept as it is, so nothing is offered in its place even when the re-timing
// is done. A computed estimate is replaced by the re-timed total, which is empty until the worker
// answers.
TEST(PlayerController, ComputedDurationOnlyForComputedEstimates)
{
    auto job = copyOf(evenJob(4, 10, 40.0));
    job->durationSource = PrintJob::DurationSource::slicer;
    Player fromSlicer(job);
    ASSERT_TRUE(waitUntil([&] { return fromSlicer.controller->kinematics().has_value(); }));
    EXPECT_EQ(fromSlicer.controller->computedDuration(), std::nullopt);

    job->durationSource = PrintJob::DurationSource::computed;
    Player computed(job);
    EXPECT_EQ(computed.controller->computedDuration(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return computed.controller->kinematics().has_value(); }));
    EXPECT_EQ(computed.controller->computedDuration(), computed.controller->kinematics()->total);
}

// The duration shown: the slicer's at once; a computed one only once re-timed, pending before and
// again while a new printer re-times it, with the replay's times scaled to it.
TEST(PlayerController, PrintDurationIsTheBestKnown)
{
    auto job = copyOf(evenJob(4, 10, 40.0));
    job->durationSource = PrintJob::DurationSource::slicer;
    Player fromSlicer(job);
    EXPECT_EQ(fromSlicer.controller->printDuration().total, Seconds{40.0});
    EXPECT_EQ(fromSlicer.controller->printDuration().source, PrintDuration::Source::slicer);

    job->durationSource = PrintJob::DurationSource::computed;
    Player computed(job);
    int changes = 0;
    QObject::connect(&computed.playback(), &PlaybackViewModel::printDurationChanged, [&] { ++changes; });
    EXPECT_FALSE(computed.controller->printDuration().isKnown()) << "never the reader's clock";
    EXPECT_EQ(computed.playback().shownTime(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return computed.controller->printDuration().isKnown(); }));
    EXPECT_EQ(changes, 1);
    const Seconds total = computed.controller->kinematics()->total;
    EXPECT_EQ(computed.controller->printDuration().total, total);
    EXPECT_EQ(computed.controller->printDuration().source, PrintDuration::Source::computed);
    // Half the position is half of the duration shown, not 20 s of the job's own 40 s.
    computed.playback().setPosition(0.5);
    EXPECT_NEAR(computed.playback().shownTime()->count(), total.count() / 2.0, 1e-9);
    // ×8 is eight seconds of the shown duration per second of replay.
    computed.playback().setSpeed(PlaybackSpeed::times(8));
    // rate() counts seconds of the job's timeline, and the scale turns them into seconds shown.
    // Were the 40 s print re-timed to 80 s, the scale would be 2 and the rate 4, so ×8 would still
    // replay it in 10 s.
    EXPECT_NEAR(computed.playback().rate() * computed.controller->printDuration().scale, 8.0, 1e-12);

    computed.controller->selectPrinter(PrinterPreset::preset(QStringLiteral("creality-ender3")));
    EXPECT_FALSE(computed.controller->printDuration().isKnown());
    ASSERT_TRUE(waitUntil([&] { return computed.controller->printDuration().isKnown(); }));
}

// Of a printer's values only the acceleration enters the re-timing. With an equal one the result
// is kept and just the plate is sent again; with a new one the result is cleared and a task
// starts.
TEST(PlayerController, SelectingAPrinterReTimesOnlyForANewAcceleration)
{
    Player player(evenJob(3, 2, 30.0));
    ASSERT_TRUE(waitUntil([&] { return player.controller->kinematics().has_value(); }));
    PrinterPreset sameAcceleration = PrinterPreset::preset(QStringLiteral("prusa-core-one")); // 4000 like the MK4
    player.controller->selectPrinter(sameAcceleration);
    EXPECT_TRUE(player.controller->kinematics().has_value());
    EXPECT_EQ(player.scene.callsOf<glm::vec2>().back(), glm::vec2(250.0f, 220.0f));
    player.controller->selectPrinter(PrinterPreset::preset(QStringLiteral("creality-ender3")));
    EXPECT_FALSE(player.controller->kinematics().has_value());
    EXPECT_TRUE(player.controller->hasKinematicsTask());
}

TEST(PlayerController, PlateOverflowAllowsHalfAMillimetre)
{
    struct Case {
        const char* name;
        glm::vec3 size;
        bool overflows;
    };
    const Case cases[] = {
        {"0.4 mm too wide still fits", {250.4f, 210.0f, 10.0f}, false},
        {"0.6 mm too wide overflows", {250.6f, 100.0f, 10.0f}, true},
        {"too deep overflows", {100.0f, 210.6f, 10.0f}, true},
        {"height is not tested", {10.0f, 10.0f, 900.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = copyOf(evenJob(2, 1, 10.0));
        job->bounds = BoundingBox{glm::vec3(0.0f), c.size};
        Player player(job);
        EXPECT_EQ(player.controller->overflowsPlate(), c.overflows);
    }
    auto empty = copyOf(evenJob(2, 1, 10.0));
    empty->bounds = BoundingBox::empty();
    // A print without bounds has no size to compare, so it cannot overflow.
    EXPECT_FALSE(Player(empty).controller->overflowsPlate());
}

// The cut is stored as a fraction of the print's extent along its axis. Switching it on or
// changing the axis puts it back to the middle, since the old fraction would mean another place;
// switching it off keeps the fraction.
TEST(PlayerController, SectionCut)
{
    auto job = copyOf(evenJob(2, 1, 10.0));
    job->bounds = BoundingBox{glm::vec3(10.0f, 20.0f, 0.0f), glm::vec3(110.0f, 20.0f, 5.0f)};
    Player player(job);
    PlayerController& c = *player.controller;

    SectionCut stored;
    stored.fraction = 0.8f;
    c.setSectionCut(stored);
    c.setCutEnabled(true);
    EXPECT_EQ(c.sectionCut().fraction, 0.5f);
    c.setSectionCut(SectionCut{true, SectionCut::Axis::x, 0.8f, true});
    c.setCutEnabled(false);
    EXPECT_EQ(c.sectionCut().fraction, 0.8f);
    c.setCutAxis(SectionCut::Axis::y);
    EXPECT_EQ(c.sectionCut().fraction, 0.5f);

    c.setCutAxis(SectionCut::Axis::x);
    EXPECT_EQ(c.cutRange(), (PlayerController::CutRange{10.0, 110.0}));
    c.setCutPosition(60.0);
    // Positions in millimetres are converted through the range: (60 − 10) / (110 − 10) = 0.5.
    // Values outside it are held to 0 or 1.
    EXPECT_FLOAT_EQ(c.sectionCut().fraction, 0.5f);
    EXPECT_DOUBLE_EQ(c.cutPosition(), 60.0);
    c.setCutPosition(500.0);
    EXPECT_EQ(c.sectionCut().fraction, 1.0f);
    c.setCutPosition(-500.0);
    EXPECT_EQ(c.sectionCut().fraction, 0.0f);

    // No extent along y: a one-millimetre range around the print.
    c.setCutAxis(SectionCut::Axis::y);
    // Both sides of y = 20 are widened by 0.5. With a range of zero length, turning a position
    // into a fraction would divide by 0.
    EXPECT_EQ(c.cutRange(), (PlayerController::CutRange{19.5, 20.5}));

    // The kept side is written and sent every time.
    QSignalSpy cutChanged(&c, &PlayerController::sectionCutChanged);
    const std::size_t before = player.scene.callsOf<SectionCut>().size();
    c.setCutKeepsUpperSide(true);
    c.setCutKeepsUpperSide(true);
    EXPECT_TRUE(c.cutKeepsUpperSide());
    // Unlike setSectionCut(), this setter notifies even when the value is the same, so two equal
    // writes give two signals.
    EXPECT_EQ(cutChanged.count(), 2);
    EXPECT_EQ(player.scene.callsOf<SectionCut>().size(), before + 2);

    auto empty = copyOf(evenJob(2, 1, 10.0));
    empty->bounds = BoundingBox::empty();
    EXPECT_EQ(Player(empty).controller->cutRange(), (PlayerController::CutRange{0.0, 1.0}));
}

// Writing an equal value sends no signal, but the scene still gets the call. Views are thus spared
// needless updates, while the scene can be brought back in line by writing the current value
// again.
TEST(PlayerController, SceneSettersReachTheSceneEvenWhenEqual)
{
    Player player(evenJob(2, 1, 10.0));
    PlayerController& c = *player.controller;
    QSignalSpy mode(&c, &PlayerController::colorModeChanged);
    QSignalSpy filter(&c, &PlayerController::filterChanged);
    QSignalSpy studio(&c, &PlayerController::studioChanged);
    QSignalSpy cut(&c, &PlayerController::sectionCutChanged);
    c.setColorMode(c.colorMode());
    c.setFilter(c.filter());
    c.setStudio(c.studio());
    c.setSectionCut(c.sectionCut());
    EXPECT_EQ(mode.count() + filter.count() + studio.count() + cut.count(), 0);
    EXPECT_EQ(player.scene.callsOf<ColorMode>().size(), 1u);
    EXPECT_EQ(player.scene.callsOf<SegmentFilter>().size(), 1u);
    EXPECT_EQ(player.scene.callsOf<StudioStyle>().size(), 2u); // set-up and this write
    EXPECT_EQ(player.scene.callsOf<SectionCut>().size(), 1u);

    c.setFilamentColor(QColor()); // not a colour: nothing changes
    EXPECT_EQ(studio.count(), 0);
    c.setFilamentColor(QColor(255, 0, 0));
    EXPECT_EQ(c.studio().filamentColor, (RenderColor{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(studio.count(), 1);
}

TEST(PlayerController, CurrentSourceLine)
{
    Player player(evenJob(4, 4, 40.0));
    player.playback().setPosition(0.5 + 0.5 / 4.0); // layer 2, half-way
    EXPECT_EQ(player.controller->currentSourceLine(), 2003);
    player.playback().setPosition(1.0);
    EXPECT_EQ(player.controller->currentSourceLine(), 3004);

    Player empty(makeJob({{0.0, 0.2, {}}}, 10.0));
    // A layer without segments has no line to point at, and 0 stands for none.
    EXPECT_EQ(empty.controller->currentSourceLine(), 0);
}
