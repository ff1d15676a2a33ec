#pragma once

#include "GcodeRender/GL/RenderScene.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace stratavue {

// Writes meshes' packed vertices on a thread of its own, spread over the cores, into memory the thread
// that draws then only copies into its buffers. Each job's writer must hold only data it shares
// immutably (MeshInput::writerIsSelfContained). Written vertices wait to be taken up to a bound, so
// that the writing runs ahead of the uploads by that much memory and no more. Any thread may push and
// take; the destructor stops the writing and waits for the meshes being written, never for the rest.
class VertexWriteQueue {
public:
    struct Job {
        std::uint64_t meshId = 0;
        std::uint64_t ticket = 0; // told back with the result, so that a stale one is recognised
        std::size_t vertexCount = 0;
        MeshInput::VertexWriter writer;
    };
    struct Written {
        std::uint64_t meshId = 0;
        std::uint64_t ticket = 0;
        std::vector<std::byte> packed; // vertexCount × packedVertexBytes
    };

    explicit VertexWriteQueue(std::size_t heldBytesLimit = std::size_t{128} << 20);
    VertexWriteQueue(const VertexWriteQueue&) = delete;
    VertexWriteQueue& operator=(const VertexWriteQueue&) = delete;
    ~VertexWriteQueue();

    void push(std::vector<Job> jobs);
    // The written meshes, in the order their jobs were pushed, up to about `bytes` of packed vertices
    // (the first one whatever its size when `atLeastOne`). Throws std::bad_alloc, at this take and every
    // later one, once a write ran out of memory: the queue then writes nothing more.
    std::vector<Written> take(std::size_t bytes, bool atLeastOne);
    // True while a job is waiting, being written, or written and not taken, or once a write failed.
    bool busy() const;

private:
    void run(std::stop_token stop);
    std::vector<Job> nextBatch();
    std::vector<Written> write(const std::vector<Job>& batch, std::stop_token stop);

    const std::size_t heldBytesLimit_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    std::deque<Written> written_;
    std::size_t heldBytes_ = 0;  // of written_
    std::size_t writing_ = 0;    // jobs being written
    std::exception_ptr failure_; // of a write that ran out of memory
    std::jthread thread_;        // last: started once the state above exists, stopped and joined first
};

} // namespace stratavue
