// POSIX implementation of the harness's operating-system services (Linux and other Unixes).
#include "platform/system.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "harness/text.h"
#include "platform/thread_system.h"

namespace harness::platform {

namespace thread_system {
namespace {
// Handle carries a pthread_t by bit copy, so the two types must be the same size for native() and
// start() to round-trip it.
static_assert(sizeof(pthread_t) == sizeof(Handle));

pthread_t native(Handle thread) { return std::bit_cast<pthread_t>(thread); }

// The pthread start routine: run() takes ownership of the Start it is given, and the result is
// unused because join() passes nullptr.
void* thread_entry(void* argument) {
    run(static_cast<Start*>(argument));
    return nullptr;
}
}  // namespace

// The stack size is raised to PTHREAD_STACK_MIN and rounded up to whole pages: 10000 bytes with
// 4096-byte pages becomes 12288. On any error the Start stays in `thread_start` for the caller to
// free.
Expected<Handle> start(std::size_t stack_size, std::unique_ptr<Start>& thread_start) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell, so a page of 4096 bytes is assumed.
    const std::size_t page_size = page > 0 ? static_cast<std::size_t>(page) : 4096;
    std::size_t size = std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN);
    size = (size + page_size - 1) / page_size * page_size;
    if (const int error = pthread_attr_setstacksize(&attributes, size); error != 0) {
        pthread_attr_destroy(&attributes);
        return os_error(error);
    }
    pthread_t thread{};
    const int error = pthread_create(&thread, &attributes, thread_entry, thread_start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) return os_error(error);
    (void)thread_start.release();  // now owned by thread_entry
    return std::bit_cast<Handle>(thread);
}

void name_current_thread(const std::string& name) {
    // The system keeps 15 bytes of a thread's name; the full name lives in the harness.
    const std::string short_name = name.substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());
}

void join(Handle thread) { pthread_join(native(thread), nullptr); }

// Detaching lets the system reclaim the thread's resources when it ends, since nobody will join
// it.
void let_go(Handle thread) { pthread_detach(native(thread)); }

}  // namespace thread_system

std::vector<std::string> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// Where the gettid system call exists, the kernel's thread id is used; otherwise the value of the
// pthread handle stands as the id.
std::uint64_t current_thread_id() {
#ifdef SYS_gettid
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
#else
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pthread_self()));
#endif
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(getpid()); }

// getenv gives nullptr for an unset variable; a value whose bytes are not valid UTF-8 is kept as
// not_text.
SettingValue environment_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    if (!is_valid_utf8(value)) return SettingValue::not_text(value);
    return std::string(value);
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void ignore_broken_pipe_signal() { signal(SIGPIPE, SIG_IGN); }

// backtrace_symbols returns one malloc'd block for all frames, hence a single free; when it yields
// nullptr, each frame prints as "?".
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

// Errors not listed become Other. EAGAIN maps to WouldBlock, which is how pthread_create's
// thread-limit refusal reaches start_native_thread's callers.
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
    // The branch is chosen at compile time by the return type; the XSI variant returns 0 after
    // filling the buffer.
    if constexpr (std::is_same_v<std::remove_cv_t<decltype(result)>, char*>) {
        return result;
    } else {
        return result == 0 ? buffer : "Unknown error " + std::to_string(code);
    }
}

int last_os_error_code() { return errno; }

void clear_runtime_error() { errno = 0; }

int runtime_error_code() { return errno; }

// pthread_create reports a reached limit on threads as EAGAIN.
bool is_thread_limit_error(std::error_code error) {
    return error.category() == std::system_category() && error.value() == EAGAIN;
}

// madvise needs page-aligned bounds, so the start rounds up and the end rounds down. With pages of
// 0x1000, data at 0x1010 and size 0x3000, the advice covers 0x2000 to 0x4000. A range inside one
// page gives begin >= end and no call. The result is ignored because it is only a hint.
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

// Flushing first keeps bytes still buffered in stdout ahead of these. Interrupted writes are
// retried, partial writes continue with the rest, and a zero-byte write returns EIO so the loop
// cannot spin.
int write_standard_output_whole(std::string_view bytes) {
    if (std::fflush(stdout) != 0) return errno;
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Locking stderr before stdout, and releasing in reverse, means two threads never each hold one
// stream while waiting for the other.
void lock_standard_streams() {
    flockfile(stderr);
    flockfile(stdout);
}

void unlock_standard_streams() {
    funlockfile(stdout);
    funlockfile(stderr);
}

}  // namespace harness::platform
