/*
 * Checks the replay model of a print: a position from 0 to 1 on the print's timeline, a play state
 * and a speed, and what is read from them, such as layer, mass and hover text. The jobs have round
 * layer times, so expected positions can be worked out by hand. Time moves only through advance()
 * with a given duration, never by a real clock. The table of deposits is the exception: a worker
 * builds it, so tests that need masses per layer first wait for hasDepositTable().
 */
#include "PlayerTestSupport.h"

#include "Stratavue/Player/PlaybackViewModel.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

// Ten layers of 10 s each over a 100 s print.
std::shared_ptr<const PrintJob> tenLayers() { return evenJob(10, 4, 100.0); }

} // namespace

TEST(PlaybackViewModel, StartsPausedAtTheEndAtEightTimes)
{
    ensureApplication();
    PlaybackViewModel playback(tenLayers());
    EXPECT_EQ(playback.storedPosition(), 1.0);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.speed(), PlaybackSpeed::times(8));
    EXPECT_TRUE(playback.stopLayers().empty());
    EXPECT_FALSE(playback.stopsAtRisks());
}

// The rewind belongs to the toggle, and only when it starts playback: paused at 1.0 it goes back
// to 0.0, as nothing is left to play, while at 0.4 it carries on from 0.4.
TEST(PlaybackViewModel, TogglePlaybackRestartsOnlyFromTheEnd)
{
    ensureApplication();
    struct Case {
        const char* name;
        double position;
        bool playing;
        double expectedPosition;
        bool expectedPlaying;
    };
    const Case cases[] = {
        {"paused at the end replays from the start", 1.0, false, 0.0, true},
        {"paused inside only plays", 0.4, false, 0.4, true},
        {"playing only pauses", 1.0, true, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackViewModel playback(tenLayers());
        playback.setPosition(c.position);
        playback.setPlaying(c.playing);
        // Made after the set-up calls, so the one signal counted is the toggle's own.
        QSignalSpy playingChanged(&playback, &PlaybackViewModel::isPlayingChanged);
        playback.togglePlayback();
        EXPECT_EQ(playback.storedPosition(), c.expectedPosition);
        EXPECT_EQ(playback.isPlaying(), c.expectedPlaying);
        EXPECT_EQ(playingChanged.count(), 1);
    }
}

// The rate is seconds of print per second of replay, and a step is rate × elapsed / duration: ×8
// for 16 ms over 100 s gives 8 × 0.016 / 100 = 0.00128. A target time becomes a rate by division,
// so 100 s in 10 s is 10.
TEST(PlaybackViewModel, RateAndAdvance)
{
    ensureApplication();
    struct Case {
        const char* name;
        double duration;
        PlaybackSpeed speed;
        Seconds elapsed;
        double expectedRate;
        double expectedStep;
    };
    // The 50 ms target is raised to 0.1 s, giving a rate of 100 / 0.1 = 1000 and a step of 0.16.
    // Without an estimate the divisor would be 0; one second takes its place, so 16 ms at ×1 move
    // 0.016.
    const Case cases[] = {
        {"eight times a 100 s print", 100.0, PlaybackSpeed::times(8), 16ms, 8.0, 0.00128},
        {"a 10 s target", 100.0, PlaybackSpeed::lasting(10s), 16ms, 10.0, 0.0016},
        {"a target below 0.1 s counts as 0.1 s", 100.0, PlaybackSpeed::lasting(50ms), 16ms, 1000.0, 0.16},
        {"sixty-four times", 100.0, PlaybackSpeed::times(64), 16ms, 64.0, 0.01024},
        {"no estimate: one-second timeline", 0.0, PlaybackSpeed::times(1), 16ms, 1.0, 0.016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackViewModel playback(evenJob(10, 4, c.duration));
        playback.setSpeed(c.speed);
        EXPECT_DOUBLE_EQ(playback.rate(), c.expectedRate);
        // A new model stands at 1.0, where a forward step could not be measured; from 0.0 the
        // position after one advance is the step itself.
        playback.setPosition(0.0);
        playback.setPlaying(true);
        playback.advance(c.elapsed);
        EXPECT_NEAR(playback.storedPosition(), c.expectedStep, 1e-12);
        EXPECT_TRUE(playback.isPlaying());
    }
}

// A paused model ignores advance() and sends no signal. A playing one is cut off at 1.0 and pauses
// there: 100 s at ×8 ask for 800 s of print when only 50 s are left.
TEST(PlaybackViewModel, AdvanceWhilePausedOrPastTheEnd)
{
    ensureApplication();
    PlaybackViewModel playback(tenLayers());
    playback.setPosition(0.5);
    QSignalSpy moved(&playback, &PlaybackViewModel::storedPositionChanged);
    playback.advance(10s);
    EXPECT_EQ(playback.storedPosition(), 0.5);
    EXPECT_EQ(moved.count(), 0);

    playback.setPlaying(true);
    playback.advance(100s); // ×8: far past the end
    EXPECT_EQ(playback.storedPosition(), 1.0);
    EXPECT_FALSE(playback.isPlaying());
}

// With stopping on, a step that enters a stop layer ends at that layer's start and pauses. The
// layer the step starts in does not count, or playback resumed after a stop would halt again on
// the spot.
TEST(PlaybackViewModel, StopLayers)
{
    ensureApplication();
    struct Case {
        const char* name;
        bool stopping;
        int fromLayer;
        double toPosition; // where the step would land without stopping
        int expectedLayer;
        bool expectedPlaying;
    };
    // Stop layers 5 and 9 of ten 10 s layers; a step is a whole advance from the start of a layer.
    const Case cases[] = {
        {"crossing 5 stops at its start", true, 3, 0.75, 5, false},
        {"resuming from 5 to 7 goes on", true, 5, 0.75, 7, true},
        {"from 5 to 9 stops at 9", true, 5, 0.95, 9, false},
        {"stopping off goes through", false, 3, 0.75, 7, true},
        {"inside one stop layer never stops", true, 5, 0.58, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackViewModel playback(tenLayers());
        playback.setStopLayers({5, 9});
        playback.setStopsAtRisks(c.stopping);
        playback.seek(c.fromLayer);
        playback.setSpeed(PlaybackSpeed::times(1));
        playback.setPlaying(true);
        // At ×1 a second of advance is a second of print, so the distance times 100 s is the time
        // needed. From layer 3 to 0.75 that is (0.75 − 0.3) × 100 = 45 s, which the stop at layer
        // 5 cuts short at 0.5.
        playback.advance(Seconds{(c.toPosition - playback.storedPosition()) * 100.0});
        EXPECT_EQ(playback.currentLayer(), c.expectedLayer);
        EXPECT_EQ(playback.isPlaying(), c.expectedPlaying);
        if (!c.expectedPlaying) {
            EXPECT_DOUBLE_EQ(playback.storedPosition(), c.expectedLayer / 10.0);
        }
    }
}

// The search leaves out the first layer given and includes the second: 5 to 9 skips 5 and finds 9.
// An empty or backward range finds nothing.
TEST(PlaybackViewModel, FirstStopLayer)
{
    ensureApplication();
    PlaybackViewModel playback(tenLayers());
    playback.setStopLayers({5, 9});
    EXPECT_EQ(playback.firstStopLayer(3, 7), 5);
    EXPECT_EQ(playback.firstStopLayer(5, 7), std::nullopt);
    EXPECT_EQ(playback.firstStopLayer(5, 9), 9);
    EXPECT_EQ(playback.firstStopLayer(7, 3), std::nullopt);
    EXPECT_EQ(playback.firstStopLayer(5, 5), std::nullopt);
}

// Bad targets are treated differently: seek() ignores a layer that does not exist, while
// stepLayer() clamps, to the end of the print above and to 0.0 below.
TEST(PlaybackViewModel, SeekStepAndClamp)
{
    ensureApplication();
    PlaybackViewModel playback(tenLayers());
    // 0.42 is not the start of a layer, so a seek that wrongly clamped to layer 0 or 9 would show
    // as 0.0 or 0.9.
    playback.setPosition(0.42);
    playback.seek(-1);
    playback.seek(10);
    EXPECT_EQ(playback.storedPosition(), 0.42);

    playback.seek(9);
    playback.stepLayer(+1);
    EXPECT_DOUBLE_EQ(playback.storedPosition(), 1.0) << "past the last layer lies the end";
    EXPECT_EQ(playback.currentLayer(), 9);
    playback.stepLayer(+1);
    EXPECT_DOUBLE_EQ(playback.storedPosition(), 1.0) << "and the end holds";
    playback.setPosition(0.95);
    playback.stepLayer(+3);
    EXPECT_DOUBLE_EQ(playback.storedPosition(), 1.0);
    playback.seek(8);
    playback.stepLayer(+1);
    EXPECT_DOUBLE_EQ(playback.storedPosition(), 0.9) << "a step to the last layer stops at its start";
    playback.stepLayer(-20);
    EXPECT_EQ(playback.storedPosition(), 0.0);

    playback.setPosition(1.7);
    EXPECT_EQ(playback.storedPosition(), 1.0);
    playback.setPosition(-0.2);
    EXPECT_EQ(playback.storedPosition(), 0.0);
    // NaN compares false with both bounds, so a plain clamp would let it through into the
    // position.
    playback.setPosition(std::nan(""));
    EXPECT_EQ(playback.storedPosition(), 0.0);
}

// On the one-second timeline layer 1, at 0.5 s, has position 0.5; layer 2, at 3 s, lies beyond the
// end and is held at 1.0.
TEST(PlaybackViewModel, ZeroEstimateUsesAOneSecondTimeline)
{
    ensureApplication();
    PlaybackViewModel playback(makeJob({{0.0, 0.2, {}}, {0.5, 0.4, {}}, {3.0, 0.6, {}}}, 0.0));
    playback.seek(1);
    EXPECT_DOUBLE_EQ(playback.storedPosition(), 0.5);
    playback.seek(2);
    EXPECT_DOUBLE_EQ(playback.storedPosition(), 1.0);
}

// Layers that start at the same time (here every layer at 0, as in a file without feed rates)
// are still reached one by one by seeks and steps.
TEST(PlaybackViewModel, LayersSharingAStartTimeAreSteppedOneByOne)
{
    ensureApplication();
    std::vector<LayerPlan> plans;
    for (int i = 0; i < 5; ++i) {
        plans.push_back({0.0, 0.2 * (i + 1), {segment(0, 1, float(0.2 * (i + 1)))}});
    }
    PlaybackViewModel playback(makeJob(plans, 0.0));
    QSignalSpy progress(&playback, &PlaybackViewModel::progressChanged);

    playback.seek(0);
    EXPECT_EQ(playback.currentLayer(), 0);
    // All five layers share one position, so the model has to remember which layer was stepped to
    // instead of deriving it from the time.
    for (int expected = 1; expected < 5; ++expected) {
        playback.stepLayer(+1);
        EXPECT_EQ(playback.currentLayer(), expected);
    }
    playback.stepLayer(+1);
    EXPECT_EQ(playback.currentLayer(), 4); // the last layer holds
    for (int expected = 3; expected >= 0; --expected) {
        playback.stepLayer(-1);
        EXPECT_EQ(playback.currentLayer(), expected);
    }
    playback.seek(2);
    EXPECT_EQ(playback.currentLayer(), 2);
    // Ten is the seek to 0, four steps up, four down and the seek to 2; the step that holds at
    // layer 4 need not notify.
    EXPECT_GE(progress.count(), 10); // every change of layer is told, though the position never moved

    // Moving the position by other means gives the layer back to the time.
    playback.setPosition(1.0);
    EXPECT_EQ(playback.currentLayer(), 4);
}

TEST(PlaybackViewModel, SharedStartTimesInsideATimedPrint)
{
    ensureApplication();
    // Layers 1, 2 and 3 start at 10 s (two of them take no time).
    PlaybackViewModel playback(makeJob({{0.0, 0.2, {segment(0, 1, 0.2f)}},
                                        {10.0, 0.4, {}},
                                        {10.0, 0.6, {}},
                                        {10.0, 0.8, {segment(0, 1, 0.8f)}},
                                        {20.0, 1.0, {segment(0, 1, 1.0f)}}},
                                       30.0));
    // Position 10/30 belongs to three layers; a lookup by time alone would give the same one each
    // time, so steps would skip layers or get stuck.
    playback.seek(0);
    std::vector<int> seen{playback.currentLayer()};
    for (int i = 0; i < 4; ++i) {
        playback.stepLayer(+1);
        seen.push_back(playback.currentLayer());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The fraction in a layer is measured in time. Deposits count earlier layers in full and the
// current one by its fraction, so at 15 s it is 4.0 + 0.5 × 1.0 = 4.5. Feed rates in mm/min are
// read back in mm/s: 3000 becomes 50.
TEST(PlaybackViewModel, DerivedValues)
{
    ensureApplication();
    // Two layers: 0 runs 0…10 s at 3000 mm/min, 1 runs 10…20 s at 6000 mm/min; the print lasts 20 s.
    auto job = makeJob({{0.0, 0.2, {segment(0, 10, 0.2f, 3000, 2.0f, 7), segment(10, 20, 0.2f, 3000, 2.0f, 8)}},
                        {10.0, 0.4, {segment(0, 10, 0.4f, 6000, 1.0f, 9)}},
                        {20.0, 0.6, {}}},
                       20.0);
    PlaybackViewModel playback(job);
    const FilamentInfo& filament = job->filament;
    ASSERT_TRUE(waitUntil([&] { return playback.hasDepositTable(); }));

    playback.setPosition(0.0);
    EXPECT_EQ(playback.currentLayer(), 0);
    EXPECT_EQ(playback.fractionInLayer(), 0.0);
    EXPECT_EQ(playback.depositedGrams(), 0.0);
    EXPECT_EQ(playback.currentSpeed(), 50.0f);
    EXPECT_EQ(playback.currentLayerZ(), 0.2);

    playback.setPosition(0.25); // 5 s: half of layer 0
    EXPECT_DOUBLE_EQ(playback.fractionInLayer(), 0.5);
    EXPECT_DOUBLE_EQ(playback.depositedGrams(), filament.mass(2.0));

    playback.setPosition(0.75); // 15 s: half of layer 1
    EXPECT_EQ(playback.currentLayer(), 1);
    EXPECT_EQ(playback.currentSpeed(), 100.0f);
    EXPECT_DOUBLE_EQ(playback.depositedGrams(), filament.mass(4.5));

    playback.setPosition(1.0); // the last layer: no segments, zero length up to T
    EXPECT_EQ(playback.currentLayer(), 2);
    EXPECT_EQ(playback.currentSpeed(), std::nullopt);
    // Layer 2 starts at 20 s, just where the print ends, so its fraction would be 0 / 0; it counts
    // as complete.
    EXPECT_EQ(playback.fractionInLayer(), 1.0);
    EXPECT_DOUBLE_EQ(playback.depositedGrams(), filament.mass(5.0));
    EXPECT_EQ(playback.depositedCumulative(), (std::vector<double>{4.0, 5.0, 5.0}));
}

// A flush of the extruder alone leaves no segment: its filament counts in its layer, so that the
// last layer's figure is the whole print's.
TEST(PlaybackViewModel, FlushesCountInTheirLayer)
{
    ensureApplication();
    auto made = *makeJob(
        {{0.0, 0.2, {segment(0, 10, 0.2f, 3000, 2.0f, 7)}}, {10.0, 0.4, {segment(0, 10, 0.4f, 3000, 1.0f, 9)}}}, 20.0);
    made.motionEvents = {MotionEvent{1, 30.0, 60.0f, 30.0f, MotionEvent::Kind::extruderMove}};
    // The job's total must grow with the event, or the mass at the end, taken from the table,
    // would differ from filamentMass(). Layer 1 then holds 2.0 + 1.0 + 30.0 = 33.0.
    made.filamentLength += 30.0;
    const auto job = std::make_shared<const PrintJob>(std::move(made));
    PlaybackViewModel playback(job);
    ASSERT_TRUE(waitUntil([&] { return playback.hasDepositTable(); }));
    EXPECT_EQ(playback.depositedCumulative(), (std::vector<double>{2.0, 33.0}));
    playback.setPosition(1.0);
    EXPECT_DOUBLE_EQ(playback.depositedGrams(), job->filamentMass());
    EXPECT_DOUBLE_EQ(playback.depositedGrams(), job->depositedMass(1));
}

// The table of deposits is built on a worker; until it arrives the mass follows the position.
TEST(PlaybackViewModel, DepositsArriveFromAWorker)
{
    ensureApplication();
    auto job = evenJob(50, 200, 500.0);
    PlaybackViewModel playback(job);
    QSignalSpy ready(&playback, &PlaybackViewModel::depositsReady);
    QSignalSpy progress(&playback, &PlaybackViewModel::progressChanged);
    playback.setPosition(0.5);
    // The table may already be there, so the provisional value, total mass times position, is
    // checked only without it.
    if (!playback.hasDepositTable()) {
        EXPECT_DOUBLE_EQ(playback.depositedGrams(), job->filamentMass() * 0.5);
    }
    ASSERT_TRUE(waitUntil([&] { return playback.hasDepositTable(); }));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_GE(progress.count(), 2); // the move and the arrival
    // Each segment lays down 1.0 of filament. Position 0.5 is the start of layer 25, with 25 full
    // layers of 200 segments behind it.
    EXPECT_DOUBLE_EQ(playback.depositedGrams(), job->filament.mass(25.0 * 200.0));
    EXPECT_EQ(playback.depositedCumulative().back(), 50.0 * 200.0);
}

// With nothing to look up, each value needs a fallback: index 0, a full fraction, no speed or
// height, an empty label and, at the end position, the whole mass.
TEST(PlaybackViewModel, AJobWithoutLayers)
{
    ensureApplication();
    auto job = std::make_shared<PrintJob>();
    job->filamentLength = 100.0;
    PlaybackViewModel playback(job);
    EXPECT_EQ(playback.currentLayer(), 0);
    EXPECT_EQ(playback.fractionInLayer(), 1.0);
    EXPECT_EQ(playback.currentSpeed(), std::nullopt);
    EXPECT_EQ(playback.currentLayerZ(), std::nullopt);
    EXPECT_EQ(playback.depositedGrams(), job->filamentMass());
    EXPECT_EQ(playback.hoverLabel(1.0), QString());
    playback.stepLayer(1);
    EXPECT_EQ(playback.storedPosition(), 1.0);
}

TEST(PlaybackViewModel, HoverLabel)
{
    ensureApplication();
    PlaybackViewModel playback(makeJob({{0.0, 0.2, {}}, {1.0, 0.4, {}}, {2.0, 0.6, {}}}, 3.0));
    // Holds the process-wide default locale, which decides the decimal separator in the label. The
    // checks below are EXPECTs, which do not leave the test, so the line that restores it is
    // reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(playback.hoverLabel(0.39995), QStringLiteral("Couche 2/3 · Z 0,4 mm"));
    EXPECT_EQ(playback.hoverLabel(7.0), QStringLiteral("Couche 3/3 · Z 0,6 mm"));
    EXPECT_EQ(playback.hoverLabel(0.0), QStringLiteral("Couche 1/3 · Z 0,2 mm"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(playback.hoverLabel(0.5), QStringLiteral("Couche 3/3 · Z 0.6 mm"));
    QLocale::setDefault(saved);
}

// The first round writes the values a new model already has and must stay silent; the second
// changes each one and must signal once.
TEST(PlaybackViewModel, SettersNotifyOnlyOnChange)
{
    ensureApplication();
    PlaybackViewModel playback(tenLayers());
    QSignalSpy position(&playback, &PlaybackViewModel::storedPositionChanged);
    QSignalSpy speed(&playback, &PlaybackViewModel::speedChanged);
    QSignalSpy stops(&playback, &PlaybackViewModel::stopLayersChanged);
    QSignalSpy stopping(&playback, &PlaybackViewModel::stopsAtRisksChanged);
    playback.setPosition(1.0);
    playback.setSpeed(PlaybackSpeed::times(8));
    playback.setStopLayers({});
    playback.setStopsAtRisks(false);
    EXPECT_EQ(position.count() + speed.count() + stops.count() + stopping.count(), 0);
    playback.setPosition(0.5);
    playback.setSpeed(PlaybackSpeed::lasting(30s));
    playback.setStopLayers({3});
    playback.setStopsAtRisks(true);
    EXPECT_EQ(position.count(), 1);
    EXPECT_EQ(speed.count(), 1);
    EXPECT_EQ(stops.count(), 1);
    EXPECT_EQ(stopping.count(), 1);
}

// The kind of speed is part of its identity, so ×8 and a target of 8 s differ. In the id, seconds
// are cut to whole ones: 1.5 s gives t1.
TEST(PlaybackSpeed, IdentityAndHashing)
{
    EXPECT_EQ(PlaybackSpeed::times(8).id(), QStringLiteral("x8"));
    EXPECT_EQ(PlaybackSpeed::lasting(90s).id(), QStringLiteral("t90"));
    EXPECT_EQ(PlaybackSpeed::lasting(1500ms).id(), QStringLiteral("t1"));
    EXPECT_NE(PlaybackSpeed::times(8), PlaybackSpeed::lasting(8s));
    // Equal speeds must also hash alike, or the set would keep both ×1 entries.
    std::unordered_set<PlaybackSpeed> speeds{PlaybackSpeed::times(1), PlaybackSpeed::times(1),
                                             PlaybackSpeed::lasting(60s)};
    EXPECT_EQ(speeds.size(), 2u);
}
