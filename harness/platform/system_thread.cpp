// The life of a NativeThread on every platform: the state it shares with the running thread, the
// body's run and the record of its failure, join, and letting an unjoined thread go. The system
// calls are thread_system.h's.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/system.h"
#include "platform/thread_system.h"

namespace harness::platform {

struct NativeThread::State {
    thread_system::Handle handle{};  // owned by the NativeThread, never touched by the thread itself
    std::string name;
    std::function<void()> body;
    std::atomic<bool> ended_by_failure{false};
};

NativeThread::NativeThread() = default;
NativeThread::NativeThread(std::shared_ptr<State> state) : state_(std::move(state)) {}
NativeThread::NativeThread(NativeThread&&) noexcept = default;

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
    if (this != &other) {
        if (state_) thread_system::let_go(state_->handle);
        state_ = std::move(other.state_);
    }
    return *this;
}

// A thread never joined is left to run on its own.
NativeThread::~NativeThread() {
    if (state_) thread_system::let_go(state_->handle);
}

bool NativeThread::join() {
    if (!state_) return false;
    thread_system::join(state_->handle);
    const bool failed = state_->ended_by_failure.load();
    state_.reset();
    return failed;
}

struct thread_system::Start {
    std::shared_ptr<NativeThread::State> state;
};

// The thread names itself before its body runs, and holds its own reference to the state until
// the body is done.
void thread_system::run(Start* thread_start) noexcept {
    const std::unique_ptr<Start> owned(thread_start);
    NativeThread::State& state = *owned->state;
    name_current_thread(state.name);
    try {
        state.body();
    } catch (...) {
        state.ended_by_failure = true;
    }
    state.body = nullptr;
}

Expected<NativeThread> start_native_thread(const std::string& name, std::size_t stack_size,
                                           std::function<void()> body) {
    auto state = std::make_shared<NativeThread::State>();
    state->name = name;
    state->body = std::move(body);
    auto thread_start = std::make_unique<thread_system::Start>(thread_system::Start{state});
    const auto handle = thread_system::start(stack_size, thread_start);
    if (!handle) return handle.error();
    state->handle = *handle;
    return NativeThread(std::move(state));
}

}  // namespace harness::platform
