#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>

namespace stratavue {

// The worker threads of one owner. Starting a new one asks the earlier ones to stop; ended
// threads are reaped on the next start; the destructor asks every thread to stop and joins it,
// so no thread outlives its owner. Owner's thread only.
class WorkerThreads {
public:
    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads()
    {
        stopAll();
        workers_.clear(); // joins
    }

    // Stops the earlier work and runs `work` on a new thread with its own stop token.
    void start(std::function<void(std::stop_token)> work)
    {
        stopAll();
        workers_.remove_if([](const Worker& worker) { return worker.done->load(std::memory_order_acquire); });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread([done, body = std::move(work)](std::stop_token stop) {
            body(std::move(stop));
            done->store(true, std::memory_order_release);
        });
        workers_.push_back(Worker{std::move(done), std::move(thread)});
    }

    // Asks every running thread to stop; returns at once.
    void stopAll()
    {
        for (Worker& worker : workers_) {
            worker.thread.request_stop();
        }
    }

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    std::list<Worker> workers_;
};

} // namespace stratavue
