// oneTBB before Qt: Qt defines `emit`, a name TBB uses.
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "GcodeRender/GL/VertexWriteQueue.h"

#include "GcodeRender/GL/PackedVertices.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

namespace stratavue {

namespace {

// What one batch writes at most: enough to keep every core busy, little enough that stopping waits
// for no more than a few milliseconds of writing.
constexpr std::size_t batchBytes = std::size_t{16} << 20;

} // namespace

VertexWriteQueue::VertexWriteQueue(std::size_t heldBytesLimit)
    : heldBytesLimit_(heldBytesLimit), thread_([this](std::stop_token stop) { run(stop); })
{}

VertexWriteQueue::~VertexWriteQueue()
{
    thread_.request_stop();
    // The thread wakes through the stop token; joined by the jthread's own destructor.
}

void VertexWriteQueue::push(std::vector<Job> jobs)
{
    if (jobs.empty()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        for (Job& job : jobs) {
            jobs_.push_back(std::move(job));
        }
    }
    wake_.notify_all();
}

std::vector<VertexWriteQueue::Written> VertexWriteQueue::take(std::size_t bytes, bool atLeastOne)
{
    std::vector<Written> result;
    {
        const std::lock_guard lock(mutex_);
        if (failure_ != nullptr) {
            std::rethrow_exception(failure_);
        }
        std::size_t taken = 0;
        while (!written_.empty()) {
            const std::size_t size = written_.front().packed.size();
            if (taken + size > bytes && !(atLeastOne && result.empty())) {
                break;
            }
            taken += size;
            heldBytes_ -= size;
            result.push_back(std::move(written_.front()));
            written_.pop_front();
        }
    }
    if (!result.empty()) {
        wake_.notify_all(); // room for more
    }
    return result;
}

bool VertexWriteQueue::busy() const
{
    const std::lock_guard lock(mutex_);
    return !jobs_.empty() || writing_ > 0 || !written_.empty() || failure_ != nullptr;
}

// The next jobs to write, taken off the queue; called with the lock held.
std::vector<VertexWriteQueue::Job> VertexWriteQueue::nextBatch()
{
    std::vector<Job> batch;
    std::size_t bytes = 0;
    while (!jobs_.empty() && (batch.empty() || bytes + jobs_.front().vertexCount * packedVertexBytes <= batchBytes)) {
        bytes += jobs_.front().vertexCount * packedVertexBytes;
        batch.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
    }
    return batch;
}

void VertexWriteQueue::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::vector<Job> batch;
        {
            std::unique_lock lock(mutex_);
            const bool ready =
                wake_.wait(lock, stop, [this] { return !jobs_.empty() && heldBytes_ < heldBytesLimit_; });
            if (!ready) {
                return; // stopped
            }
            batch = nextBatch();
            writing_ = batch.size();
        }
        std::vector<Written> written;
        std::exception_ptr failure;
        try {
            written = write(batch, stop);
        } catch (const std::bad_alloc&) {
            // A model too big for the memory there is: the thread that takes learns it at its next take.
            failure = std::current_exception();
        }
        batch.clear(); // the writers and what they share go here, not on the thread that takes
        const std::lock_guard lock(mutex_);
        writing_ = 0;
        if (failure != nullptr) {
            failure_ = failure;
            jobs_.clear();
            return;
        }
        if (stop.stop_requested()) {
            return;
        }
        for (Written& w : written) {
            heldBytes_ += w.packed.size();
            written_.push_back(std::move(w));
        }
    }
}

std::vector<VertexWriteQueue::Written> VertexWriteQueue::write(const std::vector<Job>& batch, std::stop_token stop)
{
    std::vector<Written> written(batch.size());
    // Isolated, so that waiting for its batch this thread takes no long task of other work.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(std::size_t{0}, batch.size(), [&](std::size_t k) {
            if (stop.stop_requested()) {
                return;
            }
            Written& out = written[k];
            out.meshId = batch[k].meshId;
            out.ticket = batch[k].ticket;
            out.packed.resize(batch[k].vertexCount * packedVertexBytes);
            writePackedVertices(batch[k].writer, batch[k].vertexCount, out.packed.data());
        });
    });
    return written;
}

} // namespace stratavue
