#include "toolkit/home_remover.h"

#include <system_error>
#include <utility>

namespace harness {
namespace {

// Guards the active remover: a hand-over holds it, so that a remover is never destroyed while
// a case hands it a directory.
std::mutex active_mutex;
HomeRemover* active = nullptr;

}  // namespace

HomeRemover::HomeRemover() {
    const std::lock_guard lock(active_mutex);
    previous_ = std::exchange(active, this);
}

HomeRemover::~HomeRemover() {
    {
        const std::lock_guard lock(active_mutex);
        active = previous_;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool HomeRemover::take(std::filesystem::path& path, std::string& description, DirectoryLock& owner_lock) {
    const std::lock_guard hold(mutex_);
    if (!queue_.empty()) return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            return false;  // no thread to be had: the case removes its own
        }
    }
    queue_.push_back(Job{std::move(path), std::move(description), std::move(owner_lock)});
    wake_.notify_one();
    return true;
}

void HomeRemover::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left
        {
            const Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            release_temp_directory(job.path, job.description);
        }
        lock.lock();
    }
}

Expected<bool> read_background_removal(const settings::Source& source, bool suite_default) {
    const std::string name = source.name(settings::background_removal);
    const SettingValue value = source.own(settings::background_removal);
    // A value that is not text is refused as a value that is not 0 or 1, as this setting always did.
    if (value.is_not_text()) return settings::invalid_setting(name, value, "0 or 1");
    return settings::read_switch(name, value, suite_default);
}

bool background_removal_active() {
    const std::lock_guard hold(active_mutex);
    return active != nullptr;
}

bool remove_in_background(std::filesystem::path& path, std::string& description, DirectoryLock& lock) {
    const std::lock_guard hold(active_mutex);
    return active != nullptr && active->take(path, description, lock);
}

}  // namespace harness
