#pragma once

#include "GcodeExport/TimelapseExporter.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace stratavue::test {

// A caption that holds the drawing thread inside a frame until it is released: whatever the test does meanwhile
// happens during a frame. A watchdog releases it after a minute, so that an exporter that waits for the frame fails
// the test rather than hanging it.
class FrameGate {
public:
    FrameGate()
        : watchdog_([this](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, stop, std::chrono::seconds(60), [this] { return released_; })) {
                  if (stop.stop_requested())
                      return;
                  releasedByWatchdog_ = true;
                  released_ = true;
                  lock.unlock();
                  changed_.notify_all();
              }
          })
    {}
    FrameGate(const FrameGate&) = delete;
    FrameGate& operator=(const FrameGate&) = delete;

    QString enter()
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.wait(lock, [this] { return released_; });
        return QStringLiteral("Couche");
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    int entered() const
    {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    bool releasedByWatchdog() const
    {
        const std::lock_guard lock(mutex_);
        return releasedByWatchdog_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int entered_ = 0;
    bool released_ = false;
    bool releasedByWatchdog_ = false;
    std::jthread watchdog_; // last: it ends before the rest goes
};

inline TimelapseExporter::Caption gatedCaption(const std::shared_ptr<FrameGate>& gate)
{
    return [gate](std::int64_t, std::int64_t, Seconds) { return gate->enter(); };
}

} // namespace stratavue::test
