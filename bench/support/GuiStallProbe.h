#pragma once

#include <functional>

class QEventLoop;

namespace stratavue::bench {

// One run of an event loop on the calling (GUI) thread: how long it ran, and the longest the loop
// left a 5 ms timer waiting between two ticks, which is how long a window would have been frozen.
struct GuiStall {
    double seconds = 0.0;
    double longestGapMs = 0.0;
};

// Starts the timer and the clock, calls `startWork` with the loop (the work quits the loop when it
// ends; connections made with the loop as context end with it), and runs the loop until then.
GuiStall probeGuiStall(const std::function<void(QEventLoop&)>& startWork);

} // namespace stratavue::bench
