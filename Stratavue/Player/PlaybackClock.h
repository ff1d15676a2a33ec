#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace stratavue {

class PlaybackViewModel;

// The replay's clock: while the playback plays, it ticks about every 16 ms on a precise timer,
// advances the playback by the time that really passed since the previous tick, and emits
// ticked(). While paused the timer does not run. GUI thread only.
class PlaybackClock final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A monotonic clock; tests give their own.
    using TimeSource = std::function<TimePoint()>;

    static constexpr std::chrono::milliseconds interval{16};

    // Follows the playback's isPlaying; an empty source uses std::chrono::steady_clock.
    explicit PlaybackClock(PlaybackViewModel& playback, TimeSource now = {}, QObject* parent = nullptr);
    ~PlaybackClock() override;

    // True while the timer runs (exactly while the playback plays).
    bool isRunning() const { return timer_.isActive(); }
    // One tick: advance by now − previous instant, then ticked(). The timer calls it; tests may too.
    void tick();

signals:
    // After every tick, the one that ends the replay included.
    void ticked();
    void isRunningChanged();

private:
    void followPlayback();

    PlaybackViewModel& playback_;
    TimeSource now_;
    QTimer timer_;
    TimePoint last_{};
};

} // namespace stratavue
