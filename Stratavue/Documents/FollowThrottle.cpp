/*
 * Scrolls at once when an interval has passed since the last scroll, otherwise keeps the newest
 * line for wake to deliver.
 */
#include "Stratavue/Documents/FollowThrottle.h"

namespace stratavue {

FollowThrottle::Step FollowThrottle::change(std::int64_t line, Time now)
{
    if (!lastScroll_ || now - *lastScroll_ >= interval)
        return scrollNow(line, now);
    // A newer line overwrites the older: after a scroll at 100, changes at 110 and 130 share one
    // wake at 160.
    pending_ = line;
    return Step{std::nullopt, *lastScroll_ + interval};
}

FollowThrottle::Step FollowThrottle::wake(Time now)
{
    if (!pending_)
        return {};
    if (lastScroll_ && now - *lastScroll_ < interval)
        return Step{std::nullopt, *lastScroll_ + interval};
    const std::int64_t line = *pending_;
    return scrollNow(line, now);
}

FollowThrottle::Step FollowThrottle::scrollNow(std::int64_t line, Time now)
{
    pending_.reset();
    lastScroll_ = now;
    return Step{line, std::nullopt};
}

} // namespace stratavue
