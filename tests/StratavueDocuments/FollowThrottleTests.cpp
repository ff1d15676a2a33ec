/*
 * Tests how a stream of line changes becomes a slower stream of scrolls. Most cases go through
 * Replay, which holds one pending timer and feeds the throttle made-up times, so nothing waits on
 * a real clock. A change may scroll at once or ask for a wake, and the wake delivers the newest
 * line. The last case calls the throttle directly to see its raw steps.
 */
#include "Stratavue/Documents/FollowThrottle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace stratavue;
using std::chrono::milliseconds;

namespace {

// Plays changes through the throttle the way the pane's timer would, and records the
// scrolls with their times.
struct Replay {
    FollowThrottle throttle;
    std::optional<milliseconds> timer;
    std::vector<std::pair<milliseconds, std::int64_t>> scrolls;

    void apply(const FollowThrottle::Step& step, milliseconds now)
    {
        if (step.scrollTo)
            scrolls.emplace_back(now, *step.scrollTo);
        // A timer already set is kept, so later changes in a burst don't push the wake back.
        if (step.wakeAt && !timer)
            timer = step.wakeAt;
    }
    void runTimersUntil(milliseconds now)
    {
        while (timer && *timer <= now) {
            const milliseconds at = *timer;
            // Cleared before apply, which ignores a new wake time while a timer is set; the loop
            // would otherwise never end.
            timer.reset();
            apply(throttle.wake(at), at);
        }
    }
    void change(std::int64_t line, milliseconds now)
    {
        // Due timers go first: with a wake due at 60, a change at 64 must not replace the line
        // scrolled at 60.
        runTimersUntil(now);
        apply(throttle.change(line, now), now);
    }
};

} // namespace

TEST(FollowThrottle, ABurstScrollsWithinTheIntervalAndEndsOnTheLastLine)
{
    Replay replay;
    replay.change(100, milliseconds(1000));
    replay.change(200, milliseconds(1020));
    replay.change(300, milliseconds(1040));
    replay.runTimersUntil(milliseconds(2000));
    const std::vector<std::pair<milliseconds, std::int64_t>> expected = {{milliseconds(1000), 100},
                                                                         {milliseconds(1060), 300}};
    EXPECT_EQ(replay.scrolls, expected);
}

TEST(FollowThrottle, PlaybackTicksScrollAboutEverySixtyMilliseconds)
{
    Replay replay;
    // A tick every 16 ms for one second, the line moving on at each.
    for (int tick = 0; tick <= 62; ++tick)
        replay.change(tick + 1, milliseconds(tick * 16));
    replay.runTimersUntil(milliseconds(5000));
    // Wakes at 60, 120 and on to 1020 after the scroll at 0 make 18, so 15 leaves some slack.
    ASSERT_GE(replay.scrolls.size(), 15u) << "the pane follows while playing";
    for (std::size_t i = 1; i < replay.scrolls.size(); ++i)
        EXPECT_GE(replay.scrolls[i].first - replay.scrolls[i - 1].first, FollowThrottle::interval);
    EXPECT_EQ(replay.scrolls.back().second, 63) << "the last line is reached";
}

TEST(FollowThrottle, QuietChangesScrollAtOnce)
{
    Replay replay;
    replay.change(5, milliseconds(0));
    replay.change(6, milliseconds(500));
    const std::vector<std::pair<milliseconds, std::int64_t>> expected = {{milliseconds(0), 5}, {milliseconds(500), 6}};
    EXPECT_EQ(replay.scrolls, expected);
}

TEST(FollowThrottle, CancelDropsThePendingLine)
{
    Replay replay;
    replay.change(5, milliseconds(0));
    replay.change(6, milliseconds(10));
    // Replay's own timer stays set for 60, so the wake still comes and must find nothing to scroll
    // to.
    replay.throttle.cancel();
    replay.runTimersUntil(milliseconds(1000));
    EXPECT_EQ(replay.scrolls.size(), 1u);
}

TEST(FollowThrottle, AnEarlyTimerWaitsForTheRestOfTheInterval)
{
    FollowThrottle throttle;
    EXPECT_EQ(throttle.change(1, milliseconds(0)).scrollTo, 1);
    EXPECT_EQ(throttle.change(2, milliseconds(10)).wakeAt, milliseconds(60));
    const FollowThrottle::Step early = throttle.wake(milliseconds(59));
    EXPECT_FALSE(early.scrollTo);
    EXPECT_EQ(early.wakeAt, milliseconds(60));
    EXPECT_EQ(throttle.wake(milliseconds(61)).scrollTo, 2);
    EXPECT_FALSE(throttle.hasPending());
}
