// The channel over which case threads hand their results to the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "harness/outcome.h"

namespace harness {

// Many case threads send, the main thread receives. Shared ownership: threads that fail-fast
// left behind may still send after the run is over.
class ResultChannel {
public:
    void send(CompletedCase completed) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(completed));
        }
        ready_.notify_one();
    }

    CompletedCase receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        return pop();
    }

    std::optional<CompletedCase> receive_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
        return pop();
    }

private:
    CompletedCase pop() {
        CompletedCase completed = std::move(queue_.front());
        queue_.pop_front();
        return completed;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedCase> queue_;
};

}  // namespace harness
