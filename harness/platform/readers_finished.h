// Tells the thread that waits for a tool when the readers of its output pipes have finished, with
// a deadline: the tool runner's end of the readers' work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace harness {

class ReadersFinished {
public:
    explicit ReadersFinished(int readers) : remaining_(readers) {}

    // Called by each reader once, as its last step.
    void arrive() {
        {
            const std::lock_guard lock(mutex_);
            --remaining_;
        }
        changed_.notify_all();
    }

    // Whether every reader has arrived by `deadline`.
    bool wait_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, deadline, [this] { return remaining_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int remaining_;
};

}  // namespace harness
