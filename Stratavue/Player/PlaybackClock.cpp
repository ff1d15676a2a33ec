/*
 * Drives the replay from a timer that starts and stops with the playback's isPlaying signal. Each
 * tick measures the time since last_ and passes it to the playback, so a late timeout delays a
 * step but loses no time.
 */
#include "Stratavue/Player/PlaybackClock.h"

#include "Stratavue/Player/PlaybackViewModel.h"

#include <utility>

namespace stratavue {

PlaybackClock::PlaybackClock(PlaybackViewModel& playback, TimeSource now, QObject* parent)
    : QObject(parent), playback_(playback),
      now_(now ? std::move(now) : TimeSource([] { return std::chrono::steady_clock::now(); }))
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &PlaybackClock::tick);
    connect(&playback_, &PlaybackViewModel::isPlayingChanged, this, &PlaybackClock::followPlayback);
    // Covers a playback that is already playing, for which no signal would come.
    followPlayback();
}

PlaybackClock::~PlaybackClock() = default;

void PlaybackClock::tick()
{
    const TimePoint now = now_();
    const auto elapsed = std::chrono::duration_cast<Seconds>(now - last_);
    // Stored before advance, which may end the replay and so re-enter followPlayback through the
    // signal.
    last_ = now;
    playback_.advance(elapsed);
    emit ticked();
}

void PlaybackClock::followPlayback()
{
    const bool wasRunning = timer_.isActive();
    if (playback_.isPlaying() && !wasRunning) {
        // A fresh start: time spent paused is never added to the position.
        last_ = now_();
        timer_.start();
    } else if (!playback_.isPlaying() && wasRunning) {
        timer_.stop();
    }
    if (timer_.isActive() != wasRunning) {
        emit isRunningChanged();
    }
}

} // namespace stratavue
