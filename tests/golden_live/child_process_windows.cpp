// Windows: CreateProcessW with the Microsoft C runtime's argument quoting, a Unicode environment
// block and an explicit handle list (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so that a child inherits
// exactly its own three pipe ends even while other threads start children of their own.
//
// The child starts suspended and is put into a job object of its own before it runs a single
// instruction, so every process it starts belongs to the job too (no breakaway is allowed). The
// job is terminated when the run ends and closes with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, so
// nothing the child started outlives the run, and with its processes go the pipes' write ends.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "harness/error.h"
#include "tests/golden_live/child_process.h"
#include "tests/golden_live/cleanup_registry.h"
#include "tests/golden_live/readers_finished.h"
#include "tests/golden_live/stream_collector.h"
#include "tests/golden_live/unique_handle.h"

namespace golden_live {
namespace {

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length);
    return result;
}

// Quotes one argument so that CommandLineToArgvW and the C runtime read it back unchanged:
// backslashes are literal except before a double quote, where 2n backslashes and a quote stand
// for n backslashes and a literal quote ("Parsing C command-line arguments").
void append_quoted(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The inherited block without the overridden names (compared without regard to case, as Windows
// does), plus the overrides, sorted without regard to case, double-NUL terminated.
std::wstring environment_block(const ChildSpec& request) {
    std::vector<std::pair<std::wstring, std::wstring>> overrides;
    for (const auto& [name, value] : request.environment) overrides.emplace_back(widen(name), widen(value));

    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            std::wstring text = entry;
            // Names such as "=C:" begin with '='; the name ends at the next '='.
            std::size_t equals = text.find(L'=', 1);
            std::wstring name = text.substr(0, equals);
            bool overridden = std::any_of(overrides.begin(), overrides.end(),
                                          [&](const auto& item) { return same_name(item.first, name); });
            if (!overridden) entries.push_back(std::move(text));
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) entries.push_back(name + L"=" + value);
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                      static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring result;
    for (const std::wstring& entry : entries) {
        result += entry;
        result += L'\0';
    }
    result += L'\0';
    return result;
}

struct Pipe {
    UniqueHandle read_end;
    UniqueHandle write_end;
};

// A pipe whose ends are not inheritable; the child's end is made inheritable by the caller and
// handed over only through the explicit handle list.
harness::Expected<Pipe> make_pipe() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) return harness::last_os_error();
    return Pipe{UniqueHandle(read_end), UniqueHandle(write_end)};
}

// Reads until end of stream, keeping at most `limit` bytes and dropping the rest, so the child
// never blocks on a full pipe. A read error other than the end of the pipe drops what was kept.
DrainedStream drain(UniqueHandle handle, std::size_t limit) {
    constexpr DWORD buffer_size = 1 << 16;
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_size);
    StreamCollector collector(limit);
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(handle.get(), buffer.get(), buffer_size, &count, nullptr)) {
            if (::GetLastError() != ERROR_BROKEN_PIPE) collector.clear();
            break;
        }
        if (count == 0) break;
        collector.append({buffer.get(), count});
    }
    return collector.finish();
}

class AttributeList {
public:
    std::error_code init(HANDLE* handles, std::size_t count) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return harness::last_os_error();
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                         count * sizeof(HANDLE), nullptr, nullptr)) {
            return harness::last_os_error();
        }
        return {};
    }
    ~AttributeList() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

using Clock = std::chrono::steady_clock;

// A job that ends all of its processes when its last handle closes.
harness::Expected<UniqueHandle> make_job() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return harness::last_os_error();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return harness::last_os_error();
    }
    return job;
}

// Milliseconds until `deadline` for a wait function, INFINITE without one.
DWORD wait_time(std::optional<Clock::time_point> deadline) {
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

}  // namespace

harness::Expected<ChildResult> run_child(const ChildSpec& request) {
    // As on POSIX: no program is a missing file, and a directory cannot be started (the system
    // says so in different words across versions and emulators).
    if (request.program.empty()) return harness::os_error(ERROR_FILE_NOT_FOUND);
    std::error_code path_error;
    std::filesystem::path program = std::filesystem::absolute(request.program, path_error);
    if (path_error) return harness::os_error(path_error.value());
    if (std::filesystem::is_directory(program, path_error)) return harness::os_error(ERROR_ACCESS_DENIED);

    std::wstring command_line;
    for (const std::string& argument : request.arguments) append_quoted(command_line, widen(argument));
    std::wstring environment = environment_block(request);
    std::wstring directory = request.working_directory ? request.working_directory->wstring() : L"";

    auto input = make_pipe();
    if (!input) return input.error();
    auto output = make_pipe();
    if (!output) return output.error();
    auto errors = make_pipe();
    if (!errors) return errors.error();
    HANDLE child_ends[3] = {input->read_end.get(), output->write_end.get(), errors->write_end.get()};
    for (HANDLE handle : child_ends) {
        if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            return harness::last_os_error();
        }
    }

    AttributeList attributes;
    if (std::error_code error = attributes.init(child_ends, 3)) return error;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_ends[0];
    startup.StartupInfo.hStdOutput = child_ends[1];
    startup.StartupInfo.hStdError = child_ends[2];
    startup.lpAttributeList = attributes.get();

    auto job = make_job();
    if (!job) return job.error();

    std::optional<Clock::time_point> deadline;
    if (request.time_limit) deadline = Clock::now() + std::chrono::ceil<Clock::duration>(*request.time_limit);

    PROCESS_INFORMATION process{};
    {
        const CleanupHold hold = hold_cleanup();
        if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                              CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                              environment.data(), directory.empty() ? nullptr : directory.c_str(),
                              &startup.StartupInfo, &process)) {
            return harness::last_os_error();
        }
        if (!::AssignProcessToJobObject(job->get(), process.hProcess)) {
            const std::error_code error = harness::last_os_error();
            ::TerminateProcess(process.hProcess, 1);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
            return error;
        }
        register_tree(hold, reinterpret_cast<ProcessTreeId>(job->get()));
    }
    UniqueHandle process_handle(process.hProcess);
    UniqueHandle thread_handle(process.hThread);
    ::ResumeThread(thread_handle.get());
    input->read_end.reset();
    output->write_end.reset();
    errors->write_end.reset();

    DrainedStream out_bytes;
    DrainedStream err_bytes;
    std::error_code wait_error;
    DWORD exit_code = 0;
    bool timed_out = false;
    {
        ReadersFinished finished(2);
        const std::size_t limit = request.output_limit;
        std::jthread out_reader([&out_bytes, &finished, limit, handle = std::move(output->read_end)]() mutable {
            out_bytes = drain(std::move(handle), limit);
            finished.arrive();
        });
        std::jthread err_reader([&err_bytes, &finished, limit, handle = std::move(errors->read_end)]() mutable {
            err_bytes = drain(std::move(handle), limit);
            finished.arrive();
        });
        input->write_end.reset();
        const DWORD waited = ::WaitForSingleObject(process_handle.get(), wait_time(deadline));
        if (waited == WAIT_TIMEOUT) {
            timed_out = true;
        } else if (waited != WAIT_OBJECT_0) {
            wait_error = harness::last_os_error();
        } else {
            // Whatever the child left behind may hold the pipes for a grace, within the limit.
            Clock::time_point until = Clock::now() + leftover_grace;
            if (deadline && *deadline < until) until = *deadline;
            if (!finished.wait_until(until)) timed_out = deadline && Clock::now() >= *deadline;
        }
        // Every process of the job ends, and with them every write end of the pipes: the readers
        // reach the end of both streams.
        end_process_tree(reinterpret_cast<ProcessTreeId>(job->get()));
        if (!wait_error && !timed_out && !::GetExitCodeProcess(process_handle.get(), &exit_code)) {
            wait_error = harness::last_os_error();
        }
    }
    unregister_tree(reinterpret_cast<ProcessTreeId>(job->get()));
    if (wait_error) return wait_error;

    ChildResult result;
    // Every Windows process ends with a code; NTSTATUS values such as 0xC0000005 come out negative.
    // A run ended by the time limit reports none, as on POSIX.
    result.exit_code = timed_out ? -1 : static_cast<int>(exit_code);
    result.timed_out = timed_out;
    result.stdout_bytes = std::move(out_bytes.bytes);
    result.stderr_bytes = std::move(err_bytes.bytes);
    result.stdout_over_limit = out_bytes.over_limit;
    result.stderr_over_limit = err_bytes.over_limit;
    return result;
}

void end_process_tree(ProcessTreeId tree) noexcept {
    const HANDLE job = reinterpret_cast<HANDLE>(tree);
    ::TerminateJobObject(job, 1);
}

}  // namespace golden_live
