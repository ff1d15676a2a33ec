#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace stratavue::bench {

// Watches the windows' compositions and the GUI thread's gaps, installed as the application's
// event filter: after each composition of a window (its picture is then on the screen) it calls
// `composed`, and while `probing` it keeps the longest a precise 5 ms timer was left waiting. GUI
// thread only.
class CompositionWatch : public QObject {
public:
    std::function<void()> composed;
    double longestGapMs = 0.0;
    bool probing = true; // gaps count only while set

    CompositionWatch();
    // Counts the gap up to now (a composition's own time, say) and starts the next one.
    void tick();
    // Starts counting from now on.
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;
    QTimer ticker_;
    Clock::time_point lastTick_ = Clock::now();
    bool inside_ = false;
};

} // namespace stratavue::bench
