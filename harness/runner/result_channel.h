// The channel over which case threads hand their results to the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "runner/brief_spin.h"
#include "runner/outcome.h"

namespace harness {

// Many case threads send, the main thread receives. Shared ownership: threads that fail-fast
// left behind may still send after the run is over.
class ResultChannel {
public:
    // Makes the receiver spin briefly before it sleeps (brief_spin.h): for cases that end within
    // microseconds of their start, on the case pool.
    void spin_before_sleeping() { spin_ = true; }

    void send(CompletedCase completed) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(completed));
            ++queued_;
        }
        ready_.notify_one();
    }

    CompletedCase receive() {
        if (spin_) (void)brief_spin([&] { return queued_.load() > 0; });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        return pop();
    }

    std::optional<CompletedCase> receive_until(std::chrono::steady_clock::time_point deadline) {
        if (spin_) (void)brief_spin([&] { return queued_.load() > 0; });
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
        return pop();
    }

private:
    CompletedCase pop() {
        CompletedCase completed = std::move(queue_.front());
        queue_.pop_front();
        --queued_;
        return completed;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedCase> queue_;
    std::atomic<std::size_t> queued_{0};  // the size of queue_, for a look without the lock
    bool spin_ = false;                   // set before any case starts
};

}  // namespace harness
