#include "Stratavue/Model/LayerPreparingStream.h"

#include "GcodeCore/Cancelled.h"

#include <tbb/parallel_for.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace stratavue {

namespace {

// A value of the parse on its way to the loading thread, with what a completed layer's mesh is prepared from.
struct ParsedValue {
    ParseProgress progress;
    std::shared_ptr<const PrintHeader> header; // for a completed layer: the header it was parsed under
    std::int64_t segmentsThroughLayer = 0;
};

// The parse's values between its thread and the loading thread, at most `capacity` waiting.
class ParsedQueue {
public:
    static constexpr std::size_t capacity = 1024;
    static constexpr std::size_t batch = 64;

    // Closes the queue when the loading thread leaves, by an exception or not.
    struct Closer {
        ParsedQueue& queue;
        ~Closer() { queue.close(); }
    };

    // Waits while the queue is full; throws Cancelled once the loading thread has left.
    void push(ParsedValue value)
    {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [this] { return values_.size() < capacity || closed_; });
        if (closed_)
            throw Cancelled();
        values_.push_back(std::move(value));
        notEmpty_.notify_one();
    }
    // The parse ended, with `failure` when it threw.
    void end(std::exception_ptr failure)
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        failure_ = std::move(failure);
        notEmpty_.notify_one();
    }
    void close()
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        notFull_.notify_all();
    }
    // Up to `batch` values, waiting for the first; none once the parse ended and every value was taken.
    std::vector<ParsedValue> take()
    {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [this] { return !values_.empty() || ended_; });
        std::vector<ParsedValue> taken;
        while (!values_.empty() && taken.size() < batch) {
            taken.push_back(std::move(values_.front()));
            values_.pop_front();
        }
        notFull_.notify_all();
        return taken;
    }
    std::exception_ptr failure() const
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<ParsedValue> values_;
    bool ended_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
};

} // namespace

void LayerPreparingStream::run(const std::function<void(const ProgressCallback&)>& parse,
                               const DocumentScene::LayerPreparer& prepare, const std::function<void(Value)>& deliver)
{
    ParsedQueue queue;
    std::jthread parsing([&] {
        std::exception_ptr failure;
        try {
            std::shared_ptr<const PrintHeader> header;
            std::int64_t segmentsThroughLayer = 0;
            parse([&](const ParseProgress& progress) {
                ParsedValue value{progress, nullptr, 0};
                if (const auto* ready = std::get_if<ParseProgress::HeaderReady>(&progress.value)) {
                    header = std::make_shared<const PrintHeader>(ready->header);
                    segmentsThroughLayer = 0;
                } else if (const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&progress.value)) {
                    segmentsThroughLayer += std::int64_t(completed->layer.segments.size());
                    value.header = header;
                    value.segmentsThroughLayer = segmentsThroughLayer;
                }
                queue.push(std::move(value));
            });
        } catch (...) {
            failure = std::current_exception();
        }
        queue.end(failure);
    });
    // Declared after the parsing thread, so that leaving on an exception stops the parse before it is joined.
    const ParsedQueue::Closer closer{queue};
    for (std::vector<ParsedValue> values = queue.take(); !values.empty(); values = queue.take()) {
        std::vector<std::shared_ptr<const DocumentScene::PreparedLayer>> prepared(values.size());
        if (prepare) {
            tbb::parallel_for(std::size_t{0}, values.size(), [&](std::size_t i) {
                const ParsedValue& value = values[i];
                const auto* completed = std::get_if<ParseProgress::LayerCompleted>(&value.progress.value);
                if (completed == nullptr || value.header == nullptr)
                    return;
                try {
                    prepared[i] = prepare(*value.header, completed->layer, value.segmentsThroughLayer);
                } catch (const std::exception&) {
                    // The scene builds the layer itself on append and reports the failure there.
                }
            });
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            deliver(Value{std::move(values[i].progress), std::move(prepared[i])});
    }
    parsing.join();
    if (const std::exception_ptr failure = queue.failure())
        std::rethrow_exception(failure);
}

} // namespace stratavue
