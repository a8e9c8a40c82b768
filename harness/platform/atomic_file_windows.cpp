// Windows: the bytes go to "<name>.new-<pid>-<n>" beside the target, created with no sharing (so
// that nobody can delete it while its writer holds it open), flushed, and moved over the target
// with ReplaceFileW, which keeps the replaced file's attributes and access list, or MoveFileExW for
// a new file. A later replacement removes such a file when the process named in it is gone and the
// file can be deleted. Windows has no unnamed files, so a killed writer leaves its file until then.
#include <windows.h>

#include <cstdint>
#include <string>

#include "harness/error.h"
#include "platform/atomic_file.h"
#include "platform/atomic_file_steps.h"

namespace harness {
namespace {

using namespace platform;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    bool close() {
        if (!*this) return true;
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

std::error_code write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_os_error();
        if (written == 0) return make_error_code(HarnessErrc::WriteZero);
        bytes.remove_prefix(written);
    }
    return {};
}

// Whether the process `pid` still runs.
bool process_runs(std::uint64_t pid) {
    if (pid != static_cast<DWORD>(pid)) return false;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

// Removes the temporary files of earlier replacements of `file` whose writers have ended: the
// process named in the file is gone, and the file is open nowhere (a writer holds it without
// sharing, so DeleteFileW fails while it lives).
void remove_stale_temp_files(const std::filesystem::path& file) {
    const std::wstring prefix = temp_prefix(file).native();
    const std::filesystem::path directory = file.parent_path().empty() ? "." : file.parent_path();
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW((directory / (prefix + L"*")).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name.size() <= prefix.size() || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const auto pid = writer_of(name.substr(prefix.size()));
        if (!pid || process_runs(*pid)) continue;
        ::DeleteFileW((directory / name).c_str());
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

// How many names (hard links) the file has; 1 when that cannot be read.
DWORD name_count(const std::filesystem::path& file) {
    Handle handle(::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || !::GetFileInformationByHandle(handle.get(), &information)) return 1;
    return information.nNumberOfLinks;
}

}  // namespace

std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        TempFileWatcher* watcher, const ReplaceOptions& options, ReplaceNotes* notes) {
    // ReplaceFileW keeps the owner and the access list; Windows has no setuid bits.
    if (notes != nullptr) *notes = {};
    std::error_code error;
    const std::filesystem::path file = resolve_links(target, error);
    if (error) return error;
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (exists && options.refuse_hard_links && name_count(file) > 1) return make_error_code(HarnessErrc::HardLinked);
    remove_stale_temp_files(file);

    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temp = next_temp_name(file);
        HANDLE made = INVALID_HANDLE_VALUE;
        error = watched(watcher, NameChange::Appear, temp, [&]() -> std::error_code {
            made = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            return made == INVALID_HANDLE_VALUE ? last_os_error() : std::error_code();
        });
        Handle handle(made);
        if (error == os_error(ERROR_FILE_EXISTS) || error == os_error(ERROR_ALREADY_EXISTS)) continue;
        if (error) return error;
        error = write_all(handle.get(), bytes);
        if (!error && !::FlushFileBuffers(handle.get())) error = last_os_error();
        if (!handle.close() && !error) error = last_os_error();
        return watched(watcher, NameChange::Disappear, temp, [&]() -> std::error_code {
            if (!error) {
                // ReplaceFileW keeps the replaced file's attributes and access list.
                const BOOL moved = exists ? ::ReplaceFileW(file.c_str(), temp.c_str(), nullptr,
                                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                          : ::MoveFileExW(temp.c_str(), file.c_str(),
                                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                if (moved) return {};
                error = last_os_error();
            }
            ::DeleteFileW(temp.c_str());
            return error;
        });
    }
    return error;
}

}  // namespace harness
