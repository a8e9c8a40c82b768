// Windows: what only the Windows services do — thread names, UTF-16 environment values, the
// console and pty-pipe terminal check, Win32 error codes and binary standard streams.
#include "platform/system.h"

#include "harness/error.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace harness::platform {
namespace {

// The C runtime's errno numbers are not Win32 codes (EPIPE is 32, ERROR_SHARING_VIOLATION).
TEST(RuntimeErrorCode, IsTheSystemsCodeTheRuntimeKeptOrOneTranslatedFromErrno) {
    // Clearing first keeps a code left by earlier calls out of this check; with nothing recorded
    // the result is 0.
    clear_runtime_error();
    EXPECT_EQ(runtime_error_code(), 0);
    // A failed system call: the runtime keeps the system's code beside errno.
    errno = EPIPE;
    // With both set, the system's code wins: ERROR_NO_DATA comes back, not the translation of
    // EPIPE.
    _doserrno = ERROR_NO_DATA;
    EXPECT_EQ(runtime_error_code(), static_cast<int>(ERROR_NO_DATA));
    // A failure of the runtime's own: the code translated from errno.
    const struct {
        int runtime_code;
        DWORD system_code;
    } rows[] = {{EPIPE, ERROR_BROKEN_PIPE},
                {ENOSPC, ERROR_DISK_FULL},
                {ENOENT, ERROR_FILE_NOT_FOUND},
                {EACCES, ERROR_ACCESS_DENIED},
                {EIO, ERROR_GEN_FAILURE}};
    // Each row clears the kept system code and sets only errno, so runtime_error_code must fall
    // back to translating it; ENOSPC, for example, gives ERROR_DISK_FULL.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.runtime_code);
        clear_runtime_error();
        errno = row.runtime_code;
        EXPECT_EQ(runtime_error_code(), static_cast<int>(row.system_code));
    }
    // A real failure: a write to a stream open only for reading.
    const auto path =
        std::filesystem::temp_directory_path() / ("runtime_error_" + std::to_string(GetCurrentProcessId()));
    // "w+b" creates the file so that the later "rb" open finds it.
    std::FILE* file = _wfopen(path.c_str(), L"w+b");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    file = _wfopen(path.c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    clear_runtime_error();
    // The write may be buffered and fail only when flushed, so both are tried, and fflush runs
    // only if fputc has not already failed; the code is read before fclose can overwrite it.
    const bool failed = std::fputc('x', file) == EOF || std::fflush(file) != 0;
    const int code = runtime_error_code();
    std::fclose(file);
    std::filesystem::remove(path);
    ASSERT_TRUE(failed);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, EBADF);  // never the runtime's own number
}

TEST(WindowsThread, CarriesItsNameFromItsFirstInstruction) {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time rather than linked, so the test binary still loads where the function
    // is missing, and the test is skipped there.
    const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) GTEST_SKIP() << "this Windows names no threads";
    std::wstring seen;
    auto thread = start_native_thread("golden_list_empty \xE2\x98\x83", 1024 * 1024, [&] {
        PWSTR description = nullptr;
        // The body reads its own description first thing; seen is written on the new thread and
        // read only after join, which orders the two.
        if (SUCCEEDED(get_description(GetCurrentThread(), &description)) && description != nullptr) {
            seen = description;
            LocalFree(description);
        }
    });
    ASSERT_TRUE(thread.has_value()) << thread.error().message();
    thread->join();
    EXPECT_EQ(seen, L"golden_list_empty \u2603");
}

// The C runtime's argv is in the ANSI code page; the arguments come from the UTF-16 command line.
TEST(WindowsArguments, ComeFromTheSystemsCommandLine) {
    // argv holds a dummy, so a result ending in the test binary's name can only come from the
    // system's command line.
    char placeholder[] = "not the command line";
    char* argv[] = {placeholder, nullptr};
    const auto arguments = process_arguments(1, argv);
    ASSERT_FALSE(arguments.empty());
    EXPECT_TRUE(arguments[0].ends_with("platform_tests.exe")) << arguments[0];
}

TEST(WindowsEnvironment, AValueThatIsNotValidUtf16IsSetButNotTextAndKeepsItsUnits) {
    // 0xD800 with no low surrogate after it leaves the value invalid as UTF-16.
    const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    ASSERT_TRUE(SetEnvironmentVariableW(L"GL_PLATFORM_TEST_BROKEN", lone_surrogate));
    const SettingValue value = environment_variable("GL_PLATFORM_TEST_BROKEN");
    EXPECT_TRUE(value.is_not_text());
    EXPECT_FALSE(value);
    EXPECT_EQ(value.path().native(), std::wstring(lone_surrogate));
    EXPECT_EQ(value.quoted(), "\"a\\u{d800}b\"");
    SetEnvironmentVariableW(L"GL_PLATFORM_TEST_BROKEN", nullptr);
}

// Reports are bytes: a line feed must leave the process as one byte, never as CR LF.
TEST(WindowsStandardStreams, AreBinaryBeforeMainRuns) {
    for (std::FILE* stream : {stdout, stderr}) {
        // _setmode returns the mode it replaced, so switching to text and straight back reads the
        // current mode without leaving it changed.
        const int previous = _setmode(_fileno(stream), _O_TEXT);
        _setmode(_fileno(stream), previous);
        EXPECT_EQ(previous, _O_BINARY);
    }
}

// Points the process's standard output handle elsewhere for one check, then back.
class StandardOutputHandle {
public:
    // The original handle is captured in the initialiser, before SetStdHandle replaces it, so the
    // destructor restores it; copying is deleted so that only one object restores it.
    explicit StandardOutputHandle(HANDLE replacement) : original_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, replacement);
    }
    ~StandardOutputHandle() { SetStdHandle(STD_OUTPUT_HANDLE, original_); }
    StandardOutputHandle(const StandardOutputHandle&) = delete;
    StandardOutputHandle& operator=(const StandardOutputHandle&) = delete;

private:
    HANDLE original_;
};

struct PipeRow {
    const wchar_t* name;
    bool terminal;
};

// Cygwin and MSYS2 terminals hand their programs pipes with these names.
constexpr PipeRow pipe_rows[] = {
    {L"msys-1888ae32e00d56aa-pty0-to-master", true},
    {L"cygwin-e022582115c10879-pty12-to-master", true},
    {L"msys-1888ae32e00d56aa-pipe-0x1234", false},
    {L"golden_live-pty0-to-master", false},
    {L"plain-output", false},
};

TEST(WindowsTerminalCheck, AcceptsOnlyConsolesAndPtyPipes) {
    for (const auto& row : pipe_rows) {
        // The process id suffix keeps the pipe names of concurrent runs apart.
        const std::wstring path =
            std::wstring(L"\\\\.\\pipe\\") + row.name + L"-" + std::to_wstring(GetCurrentProcessId());
        SCOPED_TRACE(std::filesystem::path(path).string());
        const HANDLE server =
            CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        // Standard output is pointed at the client end, opened for writing as a program's output
        // would be; the server end exists so that the open succeeds.
        const HANDLE client = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        {
            const StandardOutputHandle redirected(client);
            // The inner scope puts standard output back before the handles are closed, so it never
            // names a closed handle.
            EXPECT_EQ(stdout_is_terminal(), row.terminal);
        }
        CloseHandle(client);
        CloseHandle(server);
    }
    const auto file_path =
        std::filesystem::temp_directory_path() / ("gl_platform_terminal_" + std::to_string(GetCurrentProcessId()));
    // A plain file deleted on close is neither a console nor a pipe, so the check must say no.
    const HANDLE file =
        CreateFileW(file_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        const StandardOutputHandle redirected(file);
        EXPECT_FALSE(stdout_is_terminal());
    }
    CloseHandle(file);
}

TEST(WindowsErrors, ClassifiesWin32CodesAndRecognisesTheThreadLimit) {
    struct Row {
        int code;
        ErrorKind kind;
    };
    constexpr Row rows[] = {
        {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_ACCESS_DENIED, ErrorKind::PermissionDenied},
        {10035, ErrorKind::WouldBlock},
        {ERROR_BROKEN_PIPE, ErrorKind::BrokenPipe},
        {ERROR_NO_DATA, ErrorKind::BrokenPipe},
        {ERROR_ALREADY_EXISTS, ErrorKind::AlreadyExists},
        {ERROR_DIR_NOT_EMPTY, ErrorKind::DirectoryNotEmpty},
        {ERROR_NOT_ENOUGH_MEMORY, ErrorKind::OutOfMemory},
        {ERROR_INVALID_FUNCTION, ErrorKind::Unsupported},
        {1359, ErrorKind::Other},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(error_kind(os_error(row.code)), row.kind);
    }
    // The thread-limit test looks at the category as well as the number: 10035 counts as the limit
    // only as a system error, not in generic_category.
    EXPECT_TRUE(is_thread_limit_error(os_error(10035)));
    EXPECT_FALSE(is_thread_limit_error(os_error(ERROR_NOT_ENOUGH_MEMORY)));
    EXPECT_FALSE(is_thread_limit_error(std::error_code(10035, std::generic_category())));
}

TEST(WindowsErrors, MessagesAreTrimmedUtf8WithAFallbackForUnknownCodes) {
    for (const int code : std::initializer_list<int>{ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, 10035}) {
        SCOPED_TRACE(code);
        // Each message must be one line with no leading or trailing space.
        const std::string message = os_error_message(code);
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
        EXPECT_NE(message.back(), ' ');
        EXPECT_NE(message.front(), ' ');
    }
    // The plain rendering adds the decimal code, so ERROR_FILE_NOT_FOUND ends in "(os error 2)".
    EXPECT_EQ(render_error_plain(os_error(ERROR_FILE_NOT_FOUND)),
              os_error_message(ERROR_FILE_NOT_FOUND) + " (os error 2)");
    // A code with no system text falls back to a message naming it in decimal: 0x2000ABCD is
    // 536914893.
    EXPECT_TRUE(os_error_message(0x2000ABCD).starts_with("OS Error 536914893 (FormatMessageW() returned error "))
        << os_error_message(0x2000ABCD);
}

TEST(WindowsCreateFile, RefusesNamesThatAreNotValidUtf8OrHoldAZero) {
    const auto directory = std::filesystem::temp_directory_path();
    const std::string base = directory.string() + "\\gl_platform_bad_name_";
    // The bytes 0xFF 0xFE cannot occur in UTF-8, so the name is refused as InvalidData.
    auto invalid = create_file(base + "\xFF\xFE.log");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(error_kind(invalid.error().code()), ErrorKind::InvalidData);
    auto with_zero = create_file(base + std::string("a\0b.log", 7));
    ASSERT_FALSE(with_zero.has_value());
    // A name cut at the zero would create "gl_platform_bad_name_a"; its absence shows nothing was
    // created.
    EXPECT_FALSE(std::filesystem::exists(directory / "gl_platform_bad_name_a"));
}

TEST(WindowsBacktrace, NamesTheModuleOfEachFrame) {
    const std::string text = capture_backtrace();
    // Each frame is numbered and shows its address, and the frames in the test binary show the
    // module name with an offset.
    EXPECT_NE(text.find("  0: 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("platform_tests.exe+0x"), std::string::npos) << text;
}

}  // namespace
}  // namespace harness::platform
