// Windows: CreateProcessW with the Microsoft C runtime's argument quoting, a Unicode environment
// block and an explicit handle list (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so that a child inherits
// exactly its own three pipe ends even while other threads start children of their own.
//
// The child starts suspended and is put into a job object of its own before it runs a single
// instruction, so every process it starts belongs to the job too (no breakaway is allowed). The
// job is terminated when the run ends and closes with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, so
// nothing the child started outlives the run, and with its processes go the pipes' write ends and
// the input pipe's read end, so that a write to the input that waits for room fails then. The
// pipes are moved by a thread each (threaded_streams.h) while the caller waits for the process.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/error.h"
#include "harness/extend/cleanup.h"
#include "harness/process.h"
#include "platform/process_system.h"
#include "platform/threaded_streams.h"
#include "platform/unique_handle.h"
#include "platform/wide_text.h"

namespace harness {
namespace {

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
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The inherited block without the removed and the overridden names (compared without regard to
// case, as Windows does), plus the overrides, sorted without regard to case, double-NUL
// terminated.
std::wstring environment_block(const Command& command) {
    std::vector<std::pair<std::wstring, std::wstring>> overrides;
    for (const auto& [name, value] : command.environment)
        overrides.emplace_back(platform::to_wide_lossy(name), platform::to_wide_lossy(value));
    std::vector<std::wstring> removed;
    for (const std::string& name : command.unset_environment) removed.push_back(platform::to_wide_lossy(name));

    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            std::wstring text = entry;
            // Names such as "=C:" begin with '='; the name ends at the next '='.
            std::size_t equals = text.find(L'=', 1);
            std::wstring name = text.substr(0, equals);
            const bool overridden = std::any_of(overrides.begin(), overrides.end(),
                                                [&](const auto& item) { return same_name(item.first, name); });
            const bool dropped = std::any_of(removed.begin(), removed.end(),
                                             [&](const std::wstring& item) { return same_name(item, name); });
            if (!overridden && !dropped) entries.push_back(std::move(text));
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) entries.push_back(name + L"=" + value);
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                      TRUE) == CSTR_LESS_THAN;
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

// Makes `pipe` a new pipe whose ends are not inheritable; the child's end is made inheritable by
// the caller and handed over only through the explicit handle list.
std::error_code make_pipe(Pipe& pipe) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) return harness::last_os_error();
    pipe = Pipe{UniqueHandle(read_end), UniqueHandle(write_end)};
    return {};
}

class WindowsOutputPipe final : public OutputPipe {
public:
    explicit WindowsOutputPipe(UniqueHandle handle) : handle_(std::move(handle)) {}

    // The end of the pipe is an error of its own on Windows: ERROR_BROKEN_PIPE.
    harness::Expected<std::size_t> read(std::span<std::uint8_t> buffer) override {
        DWORD count = 0;
        if (!::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
            return harness::last_os_error();
        }
        return std::size_t{count};
    }

private:
    UniqueHandle handle_;
};

// The writing end of the input pipe. A write waits for room until the child reads or every process
// holding the pipe's other end has ended, which ending the job brings about.
class WindowsInputPipe final : public InputPipe {
public:
    explicit WindowsInputPipe(UniqueHandle handle) : handle_(std::move(handle)) {}

    harness::Expected<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        constexpr std::size_t most = std::size_t{1} << 20;
        DWORD count = 0;
        if (!::WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(std::min(bytes.size(), most)), &count,
                         nullptr)) {
            return harness::last_os_error();
        }
        return std::size_t{count};
    }

private:
    UniqueHandle handle_;
};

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
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                         nullptr, nullptr)) {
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

class WindowsChild final : public ChildProcess {
public:
    std::error_code prepare(const Command& command) override;
    // No process leaves the job, so ending it ends all three pipes and with them the threads.
    harness::Expected<std::unique_ptr<ChildStreams>> start() override;
    ProcessTreeId tree() const override { return reinterpret_cast<ProcessTreeId>(job_.get()); }
    // Every Windows process ends with a code; one from 0xC0000000 up is an error status (an
    // NTSTATUS: a crash, Ctrl-C, a termination that gave such a code).
    harness::Expected<ExitStatus> reap() override;

private:
    harness::Expected<bool> wait_for_exit(std::optional<Clock::time_point> deadline);

    std::filesystem::path program_;
    bool feeds_input_ = false;
    std::span<const std::uint8_t> input_bytes_;
    std::size_t output_limit_ = 0;
    std::shared_ptr<OutputBudget> output_budget_;
    std::wstring command_line_;
    std::wstring environment_;
    std::wstring directory_;
    Pipe input_;
    Pipe output_;
    Pipe errors_;
    // The attribute list refers to this array until the list is deleted.
    HANDLE child_ends_[3] = {};
    AttributeList attributes_;
    STARTUPINFOEXW startup_{};
    UniqueHandle job_;
    UniqueHandle process_;
    UniqueHandle thread_;
};

std::error_code WindowsChild::prepare(const Command& command) {
    // As on POSIX: no program is a missing file, and a directory cannot be started (the system
    // says so in different words across versions and emulators).
    if (command.program.empty()) return harness::os_error(ERROR_FILE_NOT_FOUND);
    std::error_code path_error;
    program_ = std::filesystem::absolute(command.program, path_error);
    if (path_error) return harness::os_error(path_error.value());
    if (std::filesystem::is_directory(program_, path_error)) return harness::os_error(ERROR_ACCESS_DENIED);

    for (std::size_t i = 0; i < command.arguments.size(); ++i) {
        const std::wstring argument = platform::to_wide_lossy(command.arguments[i]);
        if (command.last_argument_verbatim && i + 1 == command.arguments.size()) {
            command_line_ += (command_line_.empty() ? L"\"" : L" \"") + argument + L"\"";
        } else {
            append_quoted(command_line_, argument);
        }
    }
    environment_ = environment_block(command);
    directory_ = command.working_directory ? command.working_directory->wstring() : L"";

    if (const std::error_code error = make_pipe(input_)) return error;
    if (const std::error_code error = make_pipe(output_)) return error;
    if (const std::error_code error = make_pipe(errors_)) return error;
    feeds_input_ = command.standard_input && !command.standard_input->empty();
    if (feeds_input_) {
        const std::string& text = *command.standard_input;
        input_bytes_ = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    output_limit_ = command.output_limit;
    output_budget_ = command.output_budget;
    child_ends_[0] = input_.read_end.get();
    child_ends_[1] = output_.write_end.get();
    child_ends_[2] = errors_.write_end.get();
    for (HANDLE handle : child_ends_) {
        if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            return harness::last_os_error();
        }
    }

    if (std::error_code error = attributes_.init(child_ends_, 3)) return error;

    startup_.StartupInfo.cb = sizeof startup_;
    startup_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup_.StartupInfo.hStdInput = child_ends_[0];
    startup_.StartupInfo.hStdOutput = child_ends_[1];
    // Merged: the error pipe's end is inherited all the same, unused, and ends with the child.
    startup_.StartupInfo.hStdError = command.merge_stderr ? child_ends_[1] : child_ends_[2];
    startup_.lpAttributeList = attributes_.get();

    auto job = make_job();
    if (!job) return job.error().code();
    job_ = std::move(*job);
    return {};
}

harness::Expected<std::unique_ptr<ChildStreams>> WindowsChild::start() {
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program_.c_str(), command_line_.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                          environment_.data(), directory_.empty() ? nullptr : directory_.c_str(), &startup_.StartupInfo,
                          &process)) {
        return harness::last_os_error();
    }
    if (!::AssignProcessToJobObject(job_.get(), process.hProcess)) {
        const std::error_code error = harness::last_os_error();
        ::TerminateProcess(process.hProcess, 1);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return error;
    }
    process_ = UniqueHandle(process.hProcess);
    thread_ = UniqueHandle(process.hThread);
    ::ResumeThread(thread_.get());
    // The child holds its own copies of its ends now.
    input_.read_end.reset();
    output_.write_end.reset();
    errors_.write_end.reset();
    ChildPipes pipes;
    if (feeds_input_) pipes.in = std::make_unique<WindowsInputPipe>(std::move(input_.write_end));
    input_.write_end.reset();
    pipes.out = std::make_unique<WindowsOutputPipe>(std::move(output_.read_end));
    pipes.err = std::make_unique<WindowsOutputPipe>(std::move(errors_.read_end));
    return std::unique_ptr<ChildStreams>(std::make_unique<ThreadedStreams>(
        std::move(pipes), input_bytes_, output_limit_, output_budget_,
        [this](std::optional<Clock::time_point> deadline) { return wait_for_exit(deadline); }));
}

harness::Expected<bool> WindowsChild::wait_for_exit(std::optional<Clock::time_point> deadline) {
    const DWORD waited = ::WaitForSingleObject(process_.get(), wait_time(deadline));
    if (waited == WAIT_TIMEOUT) return false;
    if (waited != WAIT_OBJECT_0) return harness::last_os_error();
    return true;
}

harness::Expected<ExitStatus> WindowsChild::reap() {
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(process_.get(), &exit_code)) return harness::last_os_error();
    constexpr DWORD first_error_status = 0xC0000000;
    if (exit_code >= first_error_status) return ExitStatus::error_status(exit_code);
    return ExitStatus::exited(static_cast<std::int32_t>(exit_code));
}

}  // namespace

std::unique_ptr<ChildProcess> make_child() { return std::make_unique<WindowsChild>(); }

// Windows has no signals.
std::string signal_name(int) { return {}; }

void end_process_tree(ProcessTreeId tree) noexcept {
    const HANDLE job = reinterpret_cast<HANDLE>(tree);
    ::TerminateJobObject(job, 1);
}

}  // namespace harness
