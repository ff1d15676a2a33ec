/*
 * Measures how long work on an event loop takes and how long it starves a 5 ms timer on the same
 * thread.
 */
#include "bench/support/GuiStallProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace stratavue::bench {

GuiStall probeGuiStall(const std::function<void(QEventLoop&)>& startWork)
{
    GuiStall stall;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QElapsedTimer gap;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        stall.longestGapMs = std::max(stall.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    // Both clocks start before startWork, so time it spends before the loop runs counts in the
    // total and in the first gap.
    QElapsedTimer elapsed;
    elapsed.start();
    gap.start();
    probe.start();
    startWork(loop);
    loop.exec();
    stall.seconds = double(elapsed.nsecsElapsed()) / 1e9;
    return stall;
}

} // namespace stratavue::bench
