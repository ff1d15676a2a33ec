#pragma once

#include "Stratavue/Model/GuiChannel.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace stratavue {

// What ended a run: the exception its work threw, as text for the log and as itself, which an
// owner rethrows to tell the module errors it has words for from the rest.
struct WorkFailure {
    std::string what;
    std::exception_ptr error;

    [[noreturn]] void rethrow() const { std::rethrow_exception(error); }

    bool operator==(const WorkFailure&) const = default;
};

// The worker threads of one kind of task of a GUI object: at most one current run; a new run or
// a cancel stops the current one (stop request, channel closed) and keeps its thread to be
// joined once it ends or with this object, never detached. GUI thread only.
class BackgroundWork {
public:
    // Takes the failure of a run on the GUI thread; without one, the failure is logged.
    using FailureHandler = std::function<void(WorkFailure&&)>;

    // Where a run's thread stands against the GUI thread: beside it by default, as work the user
    // waits for (a file being read); below it for long work over all the cores that the window must
    // not wait behind (the analysis, whose parallel chunks follow it there).
    enum class Priority { asInterface, belowInterface };

    explicit BackgroundWork(QObject* receiver, Priority priority = Priority::asInterface)
        : receiver_(receiver), priority_(priority)
    {}
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork();

    // Runs produce(stop, post) on a new thread; every post(value) reaches onValue on the GUI
    // thread, in order, until this run is cancelled or replaced. An exception escaping produce
    // reaches onFailure after the values posted before it, under the same condition; a run
    // asked to stop has no failure.
    template <class T>
    void stream(std::function<void(std::stop_token, const std::function<void(T)>&)> produce,
                std::function<void(T&&)> onValue, FailureHandler onFailure = {})
    {
        using Item = std::variant<T, WorkFailure>;
        auto channel = GuiChannel<Item>::open(
            receiver_, [onValue = std::move(onValue), onFailure = orLogged(std::move(onFailure))](Item&& item) {
                if (item.index() == 0)
                    onValue(std::move(std::get<0>(item)));
                else
                    onFailure(std::move(std::get<1>(item)));
            });
        begin([channel] { channel->close(); },
              [channel, produce = std::move(produce)](std::stop_token stop) {
                  const std::function<void(T)> post = [&channel](T value) {
                      channel->post(Item(std::in_place_index<0>, std::move(value)));
                  };
                  try {
                      produce(stop, post);
                  } catch (...) {
                      if (!stop.stop_requested())
                          channel->post(Item(std::in_place_index<1>, failureOf(std::current_exception())));
                  }
              });
    }

    // Runs compute(stop) on a new thread and hands its result to onResult, or the exception it
    // threw to onFailure, on the GUI thread, unless this run is cancelled or replaced first.
    template <class R>
    void start(std::function<R(std::stop_token)> compute, std::function<void(R&&)> onResult,
               FailureHandler onFailure = {})
    {
        stream<R>(
            [compute = std::move(compute)](std::stop_token stop, const std::function<void(R)>& post) {
                R result = compute(stop);
                if (!stop.stop_requested())
                    post(std::move(result));
            },
            std::move(onResult), std::move(onFailure));
    }

    // The default failure handler: a warning in the log.
    static void logFailure(const WorkFailure& failure);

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

    static WorkFailure failureOf(std::exception_ptr error);
    static FailureHandler orLogged(FailureHandler handler);
    void begin(std::function<void()> close, std::function<void(std::stop_token)> body);
    void joinEnded();

    QObject* receiver_;
    Priority priority_;
    std::optional<Run> current_;
    std::vector<Run> stopped_;
};

} // namespace stratavue
