#include "runner/case_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/thread_system.h"
#include "runner/brief_spin.h"

namespace harness {

struct CasePool::Shared {
    struct Job {
        std::string name;
        std::function<void()> body;
    };
    std::mutex mutex;
    std::condition_variable changed;   // a job or the stop, for the workers
    std::condition_variable all_idle;  // no body running, for close()
    std::deque<Job> jobs;
    std::size_t busy = 0;  // workers inside a body
    bool stopped = false;
    // The size of `jobs` and `stopped`, for a look without the lock.
    std::atomic<std::size_t> waiting{0};
    std::atomic<bool> stopping{false};
};

namespace {

// A worker's life: waits for a body, runs it under its case's name, and takes its own name back
// when no case is waiting. Between cases that follow each other closely it spins briefly instead
// of sleeping, as the main thread does for their results (result_channel.h).
void work(const std::shared_ptr<CasePool::Shared>& shared, const std::string& own_name) {
    bool named_after_case = false;
    for (;;) {
        const auto has_work = [&] { return shared->waiting.load() > 0 || shared->stopping.load(); };
        if (!brief_spin(has_work) && named_after_case) {
            platform::thread_system::name_current_thread(own_name);
            named_after_case = false;
        }
        CasePool::Shared::Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->stopped || !shared->jobs.empty(); });
            if (shared->stopped) return;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            --shared->waiting;
            ++shared->busy;
        }
        platform::thread_system::name_current_thread(job.name);
        named_after_case = true;
        try {
            job.body();
        } catch (...) {
        }
        job.body = nullptr;  // what the body holds goes before the next case begins
        const std::lock_guard lock(shared->mutex);
        if (--shared->busy == 0) shared->all_idle.notify_all();
    }
}

}  // namespace

CasePool::CasePool() : shared_(std::make_shared<Shared>()) {}

Expected<std::unique_ptr<CasePool>> CasePool::start(std::size_t workers, std::size_t stack_size,
                                                    const StartThread& start_thread) {
    auto pool = std::make_unique<CasePool>();
    pool->workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        std::string name = "case worker " + std::to_string(i + 1);
        auto thread = start_thread(name, stack_size, [shared = pool->shared_, name] { work(shared, name); });
        if (!thread) {
            if (!pool->workers_.empty() && platform::is_thread_limit_error(thread.error().code())) break;
            return thread.error();
        }
        pool->workers_.push_back(std::move(thread).value());
    }
    return pool;
}

CasePool::~CasePool() {
    if (!workers_.empty()) close(false);
}

void CasePool::close(bool wait) {
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopped = true;
        shared_->stopping = true;
        shared_->jobs.clear();
        shared_->waiting = 0;
        shared_->changed.notify_all();
        if (wait) shared_->all_idle.wait(lock, [&] { return shared_->busy == 0; });
    }
    if (wait) {
        for (platform::NativeThread& worker : workers_) (void)worker.join();
    }
    workers_.clear();  // a NativeThread not joined lets its worker go
}

void CasePool::submit(std::string name, std::function<void()> body) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back({std::move(name), std::move(body)});
        ++shared_->waiting;
    }
    shared_->changed.notify_one();
}

Expected<bool> cases_run_on_pool(const SuiteHooks& suite, const settings::Source& environment) {
    switch (suite.case_threads) {
        case CaseThreads::OnePerCase: return false;
        case CaseThreads::Pool: return true;
        case CaseThreads::Setting: break;
    }
    return settings::read_switch(environment.name(settings::pool), environment.own(settings::pool), false);
}

}  // namespace harness
