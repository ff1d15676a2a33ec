#pragma once

#include "Stratavue/Model/GuiChannel.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace stratavue {

// The worker threads of one kind of task of a GUI object: at most one current run; a new run or
// a cancel stops the current one (stop request, channel closed) and keeps its thread to be
// joined once it ends or with this object, never detached. GUI thread only.
class BackgroundWork {
public:
    explicit BackgroundWork(QObject* receiver) : receiver_(receiver) {}
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork();

    // Runs produce(stop, post) on a new thread; every post(value) reaches onValue on the GUI
    // thread, in order, until this run is cancelled or replaced.
    template <class T>
    void stream(std::function<void(std::stop_token, const std::function<void(T)>&)> produce,
                std::function<void(T&&)> onValue)
    {
        auto channel = GuiChannel<T>::open(receiver_, std::move(onValue));
        begin([channel] { channel->close(); },
              [channel, produce = std::move(produce)](std::stop_token stop) {
                  const std::function<void(T)> post = [&channel](T value) { channel->post(std::move(value)); };
                  produce(stop, post);
              });
    }

    // Runs compute(stop) on a new thread and hands its result to onResult on the GUI thread,
    // unless this run is cancelled or replaced first.
    template <class R>
    void start(std::function<R(std::stop_token)> compute, std::function<void(R&&)> onResult)
    {
        stream<R>(
            [compute = std::move(compute)](std::stop_token stop, const std::function<void(R)>& post) {
                R result = compute(stop);
                if (!stop.stop_requested())
                    post(std::move(result));
            },
            std::move(onResult));
    }

    // Stops the current run: nothing of it is handled from now on.
    void cancel();
    // A run was started and neither cancelled nor replaced (its thread may have ended).
    bool hasCurrentRun() const { return current_.has_value(); }

private:
    struct Run {
        std::jthread thread;
        std::function<void()> close;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void begin(std::function<void()> close, std::function<void(std::stop_token)> body);
    void joinEnded();

    QObject* receiver_;
    std::optional<Run> current_;
    std::vector<Run> stopped_;
};

} // namespace stratavue
