/*
 * Starts, stops and joins the worker threads behind stream and start. A new run first cancels the
 * current one, whose thread moves to stopped_; a later begin erases and thereby joins it once its
 * ended flag is set, and the destructor joins whatever remains. A failure without a handler of its
 * own goes to the log.
 */
#include "Stratavue/Model/BackgroundWork.h"

#include "GcodeCore/ThreadPriority.h"

#include <QLoggingCategory>

#include <algorithm>
#include <stdexcept>

namespace stratavue {

namespace {

Q_LOGGING_CATEGORY(workLog, "com.orvalent.stratavue.work")

} // namespace

void BackgroundWork::logFailure(const WorkFailure& failure)
{
    qCWarning(workLog, "background work failed: %s", failure.what.c_str());
}

WorkFailure BackgroundWork::failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return WorkFailure{thrown.what(), error};
    } catch (...) {
        return WorkFailure{"an exception of unknown type", error};
    }
}

BackgroundWork::FailureHandler BackgroundWork::orLogged(FailureHandler handler)
{
    if (handler)
        return handler;
    return [](WorkFailure&& failure) { logFailure(failure); };
}

// Blocks until the workers have returned, so work that ignores its stop token delays destruction.
BackgroundWork::~BackgroundWork()
{
    cancel();
    for (Run& run : stopped_)
        run.thread.request_stop();
    stopped_.clear(); // joins
}

void BackgroundWork::begin(std::function<void()> close, std::function<void(std::stop_token)> body)
{
    cancel();
    joinEnded();
    // Shared because the thread sets the flag while its Run may move from current_ to stopped_.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread(
        [body = std::move(body), ended, lowered = priority_ == Priority::belowInterface](std::stop_token stop) {
            if (lowered)
                lowerCurrentThreadPriority();
            body(stop); // hands its own failure to the owner
            ended->store(true, std::memory_order_release);
        });
    current_ = Run{std::move(thread), std::move(close), std::move(ended)};
}

void BackgroundWork::cancel()
{
    if (!current_)
        return;
    current_->close();
    current_->thread.request_stop();
    stopped_.push_back(std::move(*current_));
    current_.reset();
}

void BackgroundWork::joinEnded()
{
    // Erasing destroys the jthread, which joins; with the flag set, the body is done and the wait
    // is short.
    std::erase_if(stopped_, [](const Run& run) { return run.ended->load(std::memory_order_acquire); });
}

} // namespace stratavue
