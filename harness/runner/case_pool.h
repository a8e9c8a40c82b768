// A fixed set of named worker threads that run case bodies in turn, for a suite of many small
// cases, where starting a thread per case costs more than the case itself. Each body still runs
// under its case's thread name and with a capture of its own (execute_case sets both up); only
// the system's thread, and so its id, is shared. Opt-in: <prefix>POOL=1 or SuiteHooks::case_threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/expected.h"
#include "harness/harness.h"
#include "harness/settings.h"
#include "platform/system.h"

namespace harness {

class CasePool {
public:
    // How a pool starts a worker: the run loop's thread starter (run_loop.h).
    using StartThread =
        std::function<Expected<platform::NativeThread>(const std::string&, std::size_t, std::function<void()>)>;

    // A pool without workers; start() gives one with them.
    CasePool();

    // Starts `workers` threads of `stack_size` bytes, named "case worker 1" and so on while they
    // wait. Fewer when the system's limit on threads is reached after the first; the start's error
    // when not even one can be had, or on any other refusal.
    static Expected<std::unique_ptr<CasePool>> start(std::size_t workers, std::size_t stack_size,
                                                     const StartThread& start_thread);

    // close(false) unless close() has run.
    ~CasePool();
    CasePool(const CasePool&) = delete;
    CasePool& operator=(const CasePool&) = delete;

    // Hands `body` to the next free worker, which runs it under the thread name `name`. What the
    // body throws is dropped: a case body sends its own result (run_loop.cpp).
    void submit(std::string name, std::function<void()> body);

    // Takes no more bodies and drops those not yet begun; the workers end after their current
    // body. With `wait`, waits for the bodies running now (their cases' results have been taken,
    // so they are ending) and joins every worker; without, leaves the workers to finish on their
    // own, as fail-fast leaves the cases it cut off. Once.
    void close(bool wait);

    std::size_t size() const { return workers_.size(); }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;  // with the workers, which may outlive the pool
    std::vector<platform::NativeThread> workers_;
};

// Whether the suite's cases run on a pool: SuiteHooks::case_threads, and with CaseThreads::Setting
// <prefix>POOL ("1" on; "0", empty or unset off); the error of an invalid value, which names it.
Expected<bool> cases_run_on_pool(const SuiteHooks& suite, const settings::Source& environment);

}  // namespace harness
