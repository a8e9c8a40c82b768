// Windows implementation of the harness's operating-system services (Windows 7 and later, x86-64;
// built with MSVC or MinGW-w64).
#include "platform/system.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#if defined(__MINGW32__)
#include <pthread.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "harness/text.h"
#include "platform/thread_system.h"
#include "platform/wide_text.h"

namespace harness::platform {
namespace {

// WSAEWOULDBLOCK. The thread-limit fallback recognises this code; winsock2.h is not needed
// for one number.
constexpr int would_block_code = 10035;

// Report bytes are fixed: a line break is one line feed on every platform. The C runtime opens
// the standard streams in text mode, which would write each line feed as CR LF, so they are
// switched to binary before main runs and before anything is printed.
const bool standard_streams_binary = [] {
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

// SetThreadDescription exists from Windows 10 version 1607 on; older systems keep threads
// unnamed (the harness holds every name itself).
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn set_thread_description() {
    static const SetThreadDescriptionFn function = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (kernel == nullptr) return SetThreadDescriptionFn{};
        // GetProcAddress returns a generic function pointer that must be cast to the real type.
        return reinterpret_cast<SetThreadDescriptionFn>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    }();
    return function;
}

// Cygwin and MSYS2 terminals (mintty and others) hand programs a named pipe instead of a
// console; the pipe's name tells it apart from any other pipe:
// \msys-<hex>-pty<N>-to-master or \cygwin-<hex>-pty<N>-to-master.
bool is_pty_pipe_name(std::wstring_view name) {
    std::wstring_view rest;
    if (name.starts_with(L"\\msys-")) {
        rest = name.substr(6);
    } else if (name.starts_with(L"\\cygwin-")) {
        rest = name.substr(8);
    } else {
        return false;
    }
    return rest.find(L"-pty") != std::wstring_view::npos;
}

bool is_pty_pipe(HANDLE handle) {
    // FILE_NAME_INFO holds a length and the name, which is not terminated.
    alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof buffer)) return false;
    const std::size_t characters = info->FileNameLength / sizeof(WCHAR);
    if (characters > MAX_PATH) return false;
    return is_pty_pipe_name(std::wstring_view(info->FileName, characters));
}

}  // namespace

namespace thread_system {
namespace {

HANDLE native(Handle thread) { return reinterpret_cast<HANDLE>(thread); }

// The system's code for a failed thread start: what the system recorded, else what the runtime's
// own number means.
int thread_start_error(int runtime_error) {
    const DWORD last = GetLastError();
    if (last != ERROR_SUCCESS) return static_cast<int>(last);
    if (runtime_error == EAGAIN) return would_block_code;  // no resources for another thread
    return ERROR_INVALID_PARAMETER;
}

#if defined(__MINGW32__)
// MinGW-w64's C++ runtime builds its threads, mutexes and thread-local destructors on its own
// pthread library, which keeps a record of every thread that uses them. For a thread that library
// did not start, it drops that record while the system holds the loader lock at thread exit, and
// can deadlock there against a thread it is starting or joining at the same moment. So threads
// are started by that library here, and the harness keeps a handle of its own to wait on.
void* thread_entry(void* argument) {
    run(static_cast<Start*>(argument));
    return nullptr;
}

// Starts the thread; once it runs it owns `thread_start`.
Expected<HANDLE> create_thread(std::unique_ptr<Start>& thread_start, std::size_t stack_size) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Too small a size is refused; such a thread gets the default size instead.
    if (stack_size > 0) (void)pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    SetLastError(ERROR_SUCCESS);
    const int result = pthread_create(&thread, &attributes, thread_entry, thread_start.get());
    pthread_attr_destroy(&attributes);
    if (result != 0) return os_error(thread_start_error(result));
    (void)thread_start.release();
    HANDLE handle = nullptr;
    const BOOL duplicated = DuplicateHandle(GetCurrentProcess(), static_cast<HANDLE>(pthread_gethandle(thread)),
                                            GetCurrentProcess(), &handle, SYNCHRONIZE, FALSE, 0);
    const int duplicate_error = duplicated ? 0 : static_cast<int>(GetLastError());
    pthread_detach(thread);                             // the library frees its record when the thread ends
    if (!duplicated) return os_error(duplicate_error);  // the thread runs on, unjoined
    return handle;
}
#else
unsigned __stdcall thread_entry(void* argument) {
    run(static_cast<Start*>(argument));
    return 0;
}

// Starts the thread; once it runs it owns `thread_start`.
Expected<HANDLE> create_thread(std::unique_ptr<Start>& thread_start, std::size_t stack_size) {
    // The size reserves address space; pages are committed as the stack grows.
    SetLastError(ERROR_SUCCESS);
    _doserrno = 0;
    const std::uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_entry,
                                                 thread_start.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        // The runtime keeps the system's code in _doserrno; argument errors leave it at 0.
        const auto code = static_cast<int>(_doserrno);
        return os_error(code != 0 ? code : thread_start_error(errno));
    }
    (void)thread_start.release();
    return reinterpret_cast<HANDLE>(handle);
}
#endif

}  // namespace

Expected<Handle> start(std::size_t stack_size, std::unique_ptr<Start>& thread_start) {
    // The system takes a stack size of 32 bits.
    if (stack_size > UINT_MAX) return os_error(ERROR_INVALID_PARAMETER);
    const auto handle = create_thread(thread_start, stack_size);
    if (!handle) return handle.error();
    return reinterpret_cast<Handle>(*handle);
}

void name_current_thread(const std::string& name) {
    const auto function = set_thread_description();
    if (!function) return;
    const std::wstring wide = to_wide(name).value_or(std::wstring());
    (void)function(GetCurrentThread(), wide.c_str());
}

void join(Handle thread) {
    WaitForSingleObject(native(thread), INFINITE);
    CloseHandle(native(thread));
}

// Closing the handle of a thread never joined leaves it to run on its own.
void let_go(Handle thread) { CloseHandle(native(thread)); }

}  // namespace thread_system

std::vector<std::string> process_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    // Unpaired surrogates cannot be UTF-8; each becomes U+FFFD.
    for (int i = 0; i < count; ++i) arguments.push_back(to_utf8_lossy(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::uint64_t current_thread_id() { return GetCurrentThreadId(); }

std::uint64_t current_process_id() { return GetCurrentProcessId(); }

SettingValue environment_variable(const std::string& name) {
    const auto wide_name = to_wide(name);
    if (!wide_name || wide_name->empty() || wide_name->find(L'\0') != std::wstring::npos) {
        return std::nullopt;
    }
    // The value may change between the two calls; grow and ask again until it fits.
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            if (auto text = to_utf8(value)) return std::move(*text);
            return SettingValue::not_text(std::move(value));
        }
        value.resize(length);  // includes the terminating zero
    }
}

bool stdout_is_terminal() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) return true;
    return GetFileType(handle) == FILE_TYPE_PIPE && is_pty_pipe(handle);
}

// Windows has no broken-pipe signal: a write to a closed pipe already fails with an error.
void ignore_broken_pipe_signal() {}

std::string capture_backtrace() {
    // Windows XP and Server 2003 need skipped plus captured frames below 63.
    void* frames[62];
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    std::string text = "stack backtrace:\n";
    for (USHORT i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        text += "  " + std::to_string(i) + ": 0x" + hex_text(address, 16);
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module)) {
            wchar_t path[MAX_PATH];
            const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
            std::wstring_view file(path, length);
            if (const auto slash = file.find_last_of(L"\\/"); slash != std::wstring_view::npos) {
                file.remove_prefix(slash + 1);
            }
            const auto offset = address - reinterpret_cast<std::uintptr_t>(module);
            text += " (" + to_utf8_lossy(file) + "+0x" + hex_text(offset) + ")";
        }
        text += '\n';
    }
    return text;
}

ErrorKind os_error_kind(int code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_MOD_NOT_FOUND: return ErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case 10013: return ErrorKind::PermissionDenied;  // WSAEACCES
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return ErrorKind::AlreadyExists;
        case would_block_code: return ErrorKind::WouldBlock;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return ErrorKind::BrokenPipe;
        case ERROR_INVALID_PARAMETER:
        case 10022: return ErrorKind::InvalidInput;  // WSAEINVAL
        case ERROR_INVALID_DATA:
        case ERROR_NO_UNICODE_TRANSLATION: return ErrorKind::InvalidData;
        case ERROR_SEM_TIMEOUT:
        case WAIT_TIMEOUT:
        case ERROR_TIMEOUT:
        case 10060: return ErrorKind::TimedOut;  // WSAETIMEDOUT
        case ERROR_OPERATION_ABORTED:
        case 10004: return ErrorKind::Interrupted;  // WSAEINTR
        case ERROR_CALL_NOT_IMPLEMENTED:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return ErrorKind::Unsupported;
        case ERROR_HANDLE_EOF: return ErrorKind::UnexpectedEof;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ErrorKind::OutOfMemory;
        case ERROR_DIRECTORY: return ErrorKind::NotADirectory;
        case ERROR_DIR_NOT_EMPTY: return ErrorKind::DirectoryNotEmpty;
        case ERROR_WRITE_PROTECT: return ErrorKind::ReadOnlyFilesystem;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ErrorKind::StorageFull;
        case ERROR_BUSY:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return ErrorKind::ResourceBusy;
        case ERROR_FILENAME_EXCED_RANGE: return ErrorKind::InvalidInput;
        default: return ErrorKind::Other;
    }
}

std::string os_error_message(int code) {
    const auto value = static_cast<DWORD>(code);
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE source = nullptr;
    // NTSTATUS values (severity "error") have their texts in ntdll.
    if ((value & 0xF0000000u) == 0xC0000000u) {
        source = GetModuleHandleW(L"ntdll.dll");
        if (source != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    wchar_t buffer[2048];
    // Language 0: the thread's, the user's, the system's language in turn, then US English.
    const DWORD length = FormatMessageW(flags, source, value, 0, buffer, 2048, nullptr);
    if (length == 0) {
        return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
               std::to_string(GetLastError()) + ")";
    }
    return std::string(trim_unicode_whitespace(to_utf8_lossy(std::wstring_view(buffer, length))));
}

int last_os_error_code() { return static_cast<int>(GetLastError()); }

void clear_runtime_error() {
    errno = 0;
    _doserrno = 0;
}

int runtime_error_code() {
    const int runtime_code = errno;
    if (runtime_code == 0) return 0;
    // Where a system call failed the runtime keeps the system's code beside errno.
    if (_doserrno != 0) return static_cast<int>(_doserrno);
    switch (runtime_code) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EPERM:
        case EACCES: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EAGAIN: return would_block_code;
        case EPIPE: return ERROR_BROKEN_PIPE;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EINTR: return ERROR_OPERATION_ABORTED;
        case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENOTDIR: return ERROR_DIRECTORY;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENOSPC: return ERROR_DISK_FULL;
        case EBUSY: return ERROR_BUSY;
        case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
        case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EFBIG: return ERROR_FILE_TOO_LARGE;
        default: return ERROR_GEN_FAILURE;  // EIO and whatever has no counterpart
    }
}

bool is_thread_limit_error(std::error_code error) {
    return error.category() == std::system_category() && error.value() == would_block_code;
}

void prefer_large_pages(void*, std::size_t) {
    // Large pages on Windows need the "lock pages in memory" right and memory of their own;
    // ordinary allocations take no hint.
}

Expected<std::FILE*> create_file(const std::string& path) {
    const auto wide = to_wide(path);
    if (!wide) return os_error(ERROR_NO_UNICODE_TRANSLATION);
    // A zero would cut the name short; the system would then open some other file.
    if (wide->empty() || wide->find(L'\0') != std::wstring::npos) return os_error(ERROR_INVALID_NAME);
    SetLastError(ERROR_SUCCESS);
    _doserrno = 0;
    std::FILE* file = _wfopen(wide->c_str(), L"wb");
    if (file == nullptr) {
        if (_doserrno != 0) return os_error(static_cast<int>(_doserrno));
        const DWORD last = GetLastError();
        return os_error(last != ERROR_SUCCESS ? static_cast<int>(last) : ERROR_INVALID_NAME);
    }
    return file;
}

int write_standard_output_whole(std::string_view bytes) {
    if (std::fflush(stdout) != 0) return runtime_error_code();
    const int fd = _fileno(stdout);
    while (!bytes.empty()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        clear_runtime_error();
        const int written = _write(fd, bytes.data(), chunk);
        if (written < 0) return runtime_error_code();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void lock_standard_streams() {
    _lock_file(stderr);
    _lock_file(stdout);
}

void unlock_standard_streams() {
    _unlock_file(stdout);
    _unlock_file(stderr);
}

}  // namespace harness::platform
