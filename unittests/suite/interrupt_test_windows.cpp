// Windows: an interrupt of a running golden_live (Ctrl-C, Ctrl-Break, its console being closed)
// while its cases' tools sleep and ignore console events: every tool and helper ends, no home
// stays in its private temporary directory, and the suite ends with STATUS_CONTROL_C_EXIT, the
// status of a console program that an interrupt ended.
//
// How an event reaches the suite. The system delivers a console control event by starting a
// thread in the process at kernelbase's CtrlRoutine, with the event as the thread's argument;
// that routine runs the process's handlers and then the default one. Ctrl-C goes the ordinary
// way: GenerateConsoleCtrlEvent to every process of a console that this test makes for itself
// and the suite inherits. Wine 8 without a display cannot send the other two events: its
// GenerateConsoleCtrlEvent refuses CTRL_BREAK_EVENT (ERROR_INVALID_HANDLE), and a headless
// console has no window to close. For those the test starts the system's thread itself with
// CreateRemoteThread at CtrlRoutine, which kernelbase exports and maps at the same address in
// every process, so the suite's handler runs exactly as it would for a real event.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/error.h"
#include "platform/unique_handle.h"
#include "unittests/suite/process_probe.h"
#include "unittests/suite/suite_test_support.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The test's own Ctrl-C: every process of the console receives the event, this one too.
BOOL WINAPI swallow_console_event(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

// Gives this process a console of its own, once. The console it was started with is shared with
// its parent (ctest, a shell), which must not see the test's Ctrl-C; and Wine's headless console
// refuses GenerateConsoleCtrlEvent (ERROR_INVALID_ACCESS) where a newly made one takes it.
// AllocConsole points the standard handles at the new console: they are put back, so that the
// test's own output still goes where it went.
bool make_own_console() {
    static const bool made = [] {
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
        ::FreeConsole();
        const bool allocated = ::AllocConsole() != FALSE;
        ::SetStdHandle(STD_INPUT_HANDLE, input);
        ::SetStdHandle(STD_OUTPUT_HANDLE, output);
        ::SetStdHandle(STD_ERROR_HANDLE, errors);
        // Ctrl-C processing is inherited: the suite must not start with it switched off.
        return allocated && ::SetConsoleCtrlHandler(nullptr, FALSE) &&
               ::SetConsoleCtrlHandler(swallow_console_event, TRUE);
    }();
    return made;
}

// The suite started on this process's console, in this process's group, with both output
// streams in the file `log`; the environment is this process's, set by the caller.
harness::UniqueHandle start_suite(const fs::path& log) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    harness::UniqueHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                              OPEN_EXISTING, 0, nullptr));
    harness::UniqueHandle output(::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               &inheritable, CREATE_ALWAYS, 0, nullptr));
    if (!input || !output) return harness::UniqueHandle();
    HANDLE handles[] = {input.get(), output.get()};

    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return harness::UniqueHandle();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = output.get();
    startup.lpAttributeList = list;
    const std::wstring program = fs::path(GL_GOLDEN_LIVE).wstring();
    std::wstring command_line = L"golden_live --test-threads=2";
    PROCESS_INFORMATION process{};
    const bool started =
        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles, nullptr,
                                    nullptr) &&
        ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                         nullptr, nullptr, &startup.StartupInfo, &process);
    ::DeleteProcThreadAttributeList(list);
    if (!started) return harness::UniqueHandle();
    ::CloseHandle(process.hThread);
    return harness::UniqueHandle(process.hProcess);
}

enum class Delivery {
    // GenerateConsoleCtrlEvent to every process of the console.
    Console,
    // A thread at kernelbase's CtrlRoutine in the suite's process, as the system starts one.
    SystemThread,
};

std::error_code deliver(DWORD event, Delivery delivery, HANDLE suite) {
    if (delivery == Delivery::Console) {
        if (!::GenerateConsoleCtrlEvent(event, 0)) return harness::last_os_error();
        return {};
    }
    const FARPROC routine = ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
    if (routine == nullptr) return harness::last_os_error();
    harness::UniqueHandle thread(::CreateRemoteThread(
        suite, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
        reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr));
    if (!thread) return harness::last_os_error();
    return {};
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct EventRow {
    DWORD event;
    Delivery delivery;
    const char* name;
};

constexpr EventRow event_rows[] = {
    {CTRL_C_EVENT, Delivery::Console, "Ctrl-C"},
    {CTRL_BREAK_EVENT, Delivery::SystemThread, "Ctrl-Break"},
    {CTRL_CLOSE_EVENT, Delivery::SystemThread, "console closed"},
};

TEST(Interrupt, EndsEveryToolRemovesEveryHomeAndEndsWithTheInterruptStatus) {
    ASSERT_TRUE(make_own_console()) << "error " << ::GetLastError();
    for (const EventRow& row : event_rows) {
        SCOPED_TRACE(row.name);
        testing::ScratchDir scratch;
        const fs::path temp = scratch.path() / "tmp";
        const fs::path ids = scratch.path() / "ids";
        const fs::path log = scratch.path() / "suite.log";
        fs::create_directories(temp);
        fs::create_directories(ids);
        harness::UniqueHandle suite;
        {
            // Inherited by the suite and through it by its tools.
            const testing::ScopedEnv settings[] = {
                {"KRO_BINARY", GL_FAULT_KRO},
                {"FAULT_KRO_MODE", "sleep"},
                {"FAULT_KRO_GRANDCHILD", "1"},
                {"FAULT_KRO_IGNORE_INTERRUPT", "1"},
                {"FAULT_KRO_PID_DIR", ids.string()},
                {"TMP", temp.string()},
                {"TEMP", temp.string()},
            };
            suite = start_suite(log);
        }
        ASSERT_TRUE(suite) << "error " << ::GetLastError();
        // Two cases run, each with its tool and the tool's helper asleep.
        const bool all_asleep = testing::eventually([&] { return testing::entries(ids) >= 4; });
        EXPECT_TRUE(all_asleep);
        EXPECT_GE(testing::entries(temp), 2u);

        const std::error_code delivered = deliver(row.event, row.delivery, suite.get());
        EXPECT_FALSE(delivered) << delivered.message();
        const DWORD waited = ::WaitForSingleObject(suite.get(), 60'000);
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "the suite did not end";
        if (waited != WAIT_OBJECT_0) {
            ::TerminateProcess(suite.get(), 1);
            ::WaitForSingleObject(suite.get(), INFINITE);
        }
        DWORD status = 0;
        ASSERT_TRUE(::GetExitCodeProcess(suite.get(), &status));
        EXPECT_EQ(status, static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << "the suite's output:\n" << contents(log);
        // Every home was removed before the suite ended.
        EXPECT_EQ(testing::entries(temp), 0u);
        for (const auto& entry : fs::directory_iterator(ids)) {
            const long id = std::stol(entry.path().filename().string());
            const bool ended = testing::process_ends_within(id, milliseconds(20'000));
            EXPECT_TRUE(ended) << "process " << id;
            if (!ended) testing::end_process(id);
        }
    }
}

}  // namespace
}  // namespace golden_live
