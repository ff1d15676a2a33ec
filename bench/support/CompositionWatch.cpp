/*
 * Runs a window's UpdateRequest inside the event filter, so the callback follows the finished
 * composition, while a 5 ms ticker records the longest gap between its ticks. A slow composition
 * holds up the ticker too and so counts as a gap.
 */
#include "bench/support/CompositionWatch.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace stratavue::bench {

CompositionWatch::CompositionWatch()
{
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(5);
    connect(&ticker_, &QTimer::timeout, this, &CompositionWatch::tick);
    ticker_.start();
}

void CompositionWatch::tick()
{
    const auto now = Clock::now();
    if (probing)
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick_).count());
    lastTick_ = now;
}

void CompositionWatch::start()
{
    probing = true;
    lastTick_ = Clock::now();
}

bool CompositionWatch::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !widget->isWindow() || event->type() != QEvent::UpdateRequest || inside_)
        return false;
    // The composition is run here, so that what follows it is known to come after it.
    inside_ = true;
    // Called through QObject because QWidget::event is protected; inside_ lets nested requests
    // pass unfiltered.
    static_cast<QObject*>(widget)->event(event);
    inside_ = false;
    if (composed)
        composed();
    // Returning true stops Qt from delivering the handled event again.
    return true;
}

} // namespace stratavue::bench
