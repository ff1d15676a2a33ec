#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace stratavue {

// When the G-code pane scrolls to follow the replay: at most one scroll per interval, the
// first change of a quiet spell at once, and the last line of a burst always reached at the
// end of the interval. A pure state machine: the pane feeds it times and runs a timer.
class FollowThrottle {
public:
    using Time = std::chrono::milliseconds; // on a monotonic clock
    static constexpr Time interval{60};

    struct Step {
        std::optional<std::int64_t> scrollTo; // scroll now to this line
        std::optional<Time> wakeAt;           // otherwise come back at this time
        bool operator==(const Step&) const = default;
    };

    // The current line changed to `line` at `now`.
    Step change(std::int64_t line, Time now);
    // The timer fired at `now`: the line to scroll to, or a later wake when it fired early.
    Step wake(Time now);
    // Drops the pending line (following was switched off before a change).
    void cancel() { pending_.reset(); }

    bool hasPending() const { return pending_.has_value(); }

private:
    Step scrollNow(std::int64_t line, Time now);

    std::optional<Time> lastScroll_;
    std::optional<std::int64_t> pending_;
};

} // namespace stratavue
