#include "Stratavue/Model/BackgroundWork.h"

#include <algorithm>

namespace stratavue {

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
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([body = std::move(body), ended](std::stop_token stop) {
        try {
            body(stop);
        } catch (...) {
            // A producer reports its own failures; whatever escapes it must not end the process.
        }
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
    std::erase_if(stopped_, [](const Run& run) { return run.ended->load(std::memory_order_acquire); });
}

} // namespace stratavue
