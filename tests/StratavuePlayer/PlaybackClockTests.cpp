/*
 * Checks that the playback clock runs exactly while playback is on and moves the position by
 * measured time. Most tests replace the time source with one set by hand and call tick()
 * themselves, so the steps are exact; the last one uses the real timer and needs the event loop.
 */
#include "PlayerTestSupport.h"

#include "Stratavue/Player/PlaybackClock.h"
#include "Stratavue/Player/PlaybackViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::test;
using namespace std::chrono_literals;

namespace {

// A clock that moves only when told.
struct ManualTime {
    PlaybackClock::TimePoint now{};
    PlaybackClock::TimeSource source()
    {
        // Captures this object, so it must outlive the clock; the tests declare it first.
        return [this] { return now; };
    }
};

} // namespace

TEST(PlaybackClock, RunsOnlyWhilePlaying)
{
    ensureApplication();
    ManualTime time;
    PlaybackViewModel playback(evenJob(10, 4, 100.0));
    PlaybackClock clock(playback, time.source());
    QSignalSpy running(&clock, &PlaybackClock::isRunningChanged);
    EXPECT_FALSE(clock.isRunning());
    playback.togglePlayback();
    EXPECT_TRUE(clock.isRunning());
    playback.togglePlayback();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(running.count(), 2);
}

TEST(PlaybackClock, AdvancesByTheMeasuredTimeNotByThePause)
{
    ensureApplication();
    ManualTime time;
    PlaybackViewModel playback(evenJob(10, 4, 100.0));
    PlaybackClock clock(playback, time.source());
    playback.setPosition(0.0);

    // The hour must not count: measuring starts when playback does.
    time.now += 1h; // a long pause before pressing play
    playback.setPlaying(true);
    time.now += 16ms;
    clock.tick();
    // At 8 times speed, 16 ms are 0.128 s of a 100 s job, which is 0.00128 of the whole.
    EXPECT_NEAR(playback.storedPosition(), 8 * 0.016 / 100.0, 1e-12);

    time.now += 50ms; // a late tick makes a larger step
    clock.tick();
    EXPECT_NEAR(playback.storedPosition(), 8 * 0.066 / 100.0, 1e-12);
}

TEST(PlaybackClock, TheTickThatEndsTheReplayIsStillShown)
{
    ensureApplication();
    ManualTime time;
    PlaybackViewModel playback(evenJob(10, 4, 100.0));
    PlaybackClock clock(playback, time.source());
    playback.setPosition(0.99);
    playback.setPlaying(true);
    QSignalSpy ticked(&clock, &PlaybackClock::ticked);
    // Two seconds give 16 s of the job, a step of 0.16 from 0.99. The position stops at 1, and the
    // tick is still signalled.
    time.now += 2s;
    clock.tick();
    EXPECT_EQ(ticked.count(), 1);
    EXPECT_EQ(playback.storedPosition(), 1.0);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_FALSE(clock.isRunning());
}

TEST(PlaybackClock, TheRealTimerMovesThePlayback)
{
    ensureApplication();
    PlaybackViewModel playback(evenJob(10, 4, 100.0));
    PlaybackClock clock(playback);
    QSignalSpy ticked(&clock, &PlaybackClock::ticked);
    playback.setSpeed(PlaybackSpeed::times(64));
    playback.setPosition(0.0);
    playback.setPlaying(true);
    ASSERT_TRUE(waitUntil([&] { return ticked.count() >= 5; }));
    EXPECT_GT(playback.storedPosition(), 0.0);
    playback.setPlaying(false);
    const int ticks = int(ticked.count());
    // The condition never holds, so this just lets events run for 100 ms.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(ticked.count(), ticks); // no tick while paused
}
