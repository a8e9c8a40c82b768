// POSIX implementation of the harness's operating-system services (Linux and other Unixes).
#include "harness/platform/system.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

#include "harness/text.h"

namespace harness::platform {

struct NativeThread::State {
    pthread_t handle{};
    std::function<void()> body;
    std::atomic<bool> ended_by_failure{false};
};

NativeThread::NativeThread() = default;
NativeThread::NativeThread(std::shared_ptr<State> state) : state_(std::move(state)) {}
NativeThread::NativeThread(NativeThread&&) noexcept = default;

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
    if (this != &other) {
        if (state_) pthread_detach(state_->handle);
        state_ = std::move(other.state_);
    }
    return *this;
}

// A thread never joined is left to run on its own.
NativeThread::~NativeThread() {
    if (state_) pthread_detach(state_->handle);
}

bool NativeThread::join() {
    if (!state_) return false;
    pthread_join(state_->handle, nullptr);
    const bool failed = state_->ended_by_failure.load();
    state_.reset();
    return failed;
}

namespace {
using SharedState = std::shared_ptr<NativeThread::State>;

// The thread holds its own reference to the state until its body is done.
void* thread_entry(void* argument) {
    const std::unique_ptr<SharedState> state(static_cast<SharedState*>(argument));
    try {
        (*state)->body();
    } catch (...) {
        (*state)->ended_by_failure = true;
    }
    (*state)->body = nullptr;
    return nullptr;
}
}  // namespace

Expected<NativeThread> start_thread(const std::string& name, std::size_t stack_size,
                                    std::function<void()> body) {
    auto state = std::make_shared<NativeThread::State>();
    state->body = std::move(body);
    auto thread_reference = std::make_unique<SharedState>(state);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t page_size = page > 0 ? static_cast<std::size_t>(page) : 4096;
    std::size_t size = std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN);
    size = (size + page_size - 1) / page_size * page_size;
    if (const int error = pthread_attr_setstacksize(&attributes, size); error != 0) {
        pthread_attr_destroy(&attributes);
        return os_error(error);
    }
    const int error = pthread_create(&state->handle, &attributes, thread_entry, thread_reference.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) return os_error(error);
    (void)thread_reference.release();  // now owned by thread_entry
    // The system keeps 15 bytes of a thread's name; the full name lives in the harness.
    const std::string short_name = name.substr(0, 15);
    pthread_setname_np(state->handle, short_name.c_str());
    return NativeThread(std::move(state));
}

std::vector<std::string> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::uint64_t current_thread_id() {
#ifdef SYS_gettid
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
#else
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pthread_self()));
#endif
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(getpid()); }

std::optional<std::string> environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void ignore_broken_pipe_signal() { signal(SIGPIPE, SIG_IGN); }

std::string capture_backtrace() {
    void* frames[128];
    const int count = backtrace(frames, 128);
    char** symbols = backtrace_symbols(frames, count);
    std::string text = "stack backtrace:\n";
    for (int i = 0; i < count; ++i) {
        text += "  " + std::to_string(i) + ": ";
        text += symbols != nullptr ? symbols[i] : "?";
        text += '\n';
    }
    std::free(symbols);
    return text;
}

ErrorKind os_error_kind(int code) {
    switch (code) {
        case ENOENT: return ErrorKind::NotFound;
        case EPERM:
        case EACCES: return ErrorKind::PermissionDenied;
        case EEXIST: return ErrorKind::AlreadyExists;
        case EAGAIN: return ErrorKind::WouldBlock;
        case EPIPE: return ErrorKind::BrokenPipe;
        case EINVAL: return ErrorKind::InvalidInput;
        case ETIMEDOUT: return ErrorKind::TimedOut;
        case EINTR: return ErrorKind::Interrupted;
        case ENOSYS:
        case ENOTSUP: return ErrorKind::Unsupported;
        case ENOMEM: return ErrorKind::OutOfMemory;
        case ENOTDIR: return ErrorKind::NotADirectory;
        case EISDIR: return ErrorKind::IsADirectory;
        case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
        case EROFS: return ErrorKind::ReadOnlyFilesystem;
        case ENOSPC: return ErrorKind::StorageFull;
        case EBUSY: return ErrorKind::ResourceBusy;
        case E2BIG: return ErrorKind::ArgumentListTooLong;
        default: return ErrorKind::Other;
    }
}

std::string os_error_message(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const auto result = strerror_r(code, buffer, sizeof buffer);
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(result)>, char*>) {
        return result;
    } else {
        return result == 0 ? buffer : "Unknown error " + std::to_string(code);
    }
}

int last_os_error_code() { return errno; }

void clear_runtime_error() { errno = 0; }

int runtime_error_code() { return errno; }

bool is_thread_limit_error(std::error_code error) {
    return error.category() == std::system_category() && error.value() == EAGAIN;
}

void prefer_large_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

Expected<std::FILE*> create_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return os_error(errno);
    return file;
}

void lock_standard_streams() {
    flockfile(stderr);
    flockfile(stdout);
}

void unlock_standard_streams() {
    funlockfile(stdout);
    funlockfile(stderr);
}

}  // namespace harness::platform
