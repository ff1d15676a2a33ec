#pragma once

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace stratavue {

// Values from a worker thread to a handler on the GUI thread, in order. The worker holds only
// the channel; the handler runs on the receiver's thread through queued calls, a few
// milliseconds of values per event-loop turn so the interface keeps answering. Once closed,
// nothing more is handled, values already queued included; close it before the receiver goes.
template <class T>
class GuiChannel : public std::enable_shared_from_this<GuiChannel<T>> {
public:
    using Handler = std::function<void(T&&)>;

    // How long one turn of the event loop may spend in handlers before yielding.
    static constexpr std::chrono::milliseconds turnBudget{8};

    // GUI thread.
    static std::shared_ptr<GuiChannel> open(QObject* receiver, Handler handler)
    {
        return std::shared_ptr<GuiChannel>(new GuiChannel(receiver, std::move(handler)));
    }

    // Any thread. Dropped once the channel is closed.
    void post(T value)
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return;
        queue_.push_back(std::move(value));
        if (!scheduled_) {
            scheduled_ = true;
            scheduleLocked();
        }
    }

    // GUI thread: no handler runs after this returns.
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }

    bool isClosed() const
    {
        const std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    GuiChannel(QObject* receiver, Handler handler) : receiver_(receiver), handler_(std::move(handler)) {}

    // Called with the lock held, so close() cannot run (and the receiver cannot go) meanwhile.
    void scheduleLocked()
    {
        QMetaObject::invokeMethod(
            receiver_, [self = this->shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        const auto deadline = std::chrono::steady_clock::now() + turnBudget;
        for (;;) {
            std::optional<T> value;
            {
                const std::lock_guard lock(mutex_);
                if (closed_ || queue_.empty()) {
                    scheduled_ = false;
                    return;
                }
                value.emplace(std::move(queue_.front()));
                queue_.pop_front();
            }
            handler_(std::move(*value));
            if (std::chrono::steady_clock::now() >= deadline) {
                const std::lock_guard lock(mutex_);
                if (closed_ || queue_.empty())
                    scheduled_ = false;
                else
                    scheduleLocked();
                return;
            }
        }
    }

    mutable std::mutex mutex_;
    QObject* receiver_;
    Handler handler_; // GUI thread only; kept until the channel goes, as it may be running
    std::deque<T> queue_;
    bool scheduled_ = false;
    bool closed_ = false;
};

} // namespace stratavue
