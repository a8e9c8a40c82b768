// Windows: a directory under GetTempPathW named from the process id, a counter and random bits,
// and a FindFirstFileW walk for the removal that deletes reparse points (symbolic links,
// junctions, mounted folders) as links and never descends into them or off the root's volume.
// GetTempPathW takes an empty TMP or TEMP as unset already.
#include <windows.h>

#include <atomic>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "harness/error.h"
#include "harness/temp_directory.h"

namespace harness {

TempDirectoryResult create_private_temp_directory(std::string_view prefix) {
    TempDirectoryResult result;
    wchar_t temp[MAX_PATH + 1];
    DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        result.error = harness::last_os_error();
        return result;
    }
    // TMP may name a relative directory; the new directory's path must stay valid for a child
    // that works elsewhere.
    std::filesystem::path base = std::filesystem::absolute(std::wstring(temp, length), result.error);
    if (result.error) {
        result.error = harness::os_error(result.error.value());
        return result;
    }
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = std::string(prefix) + std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(counter++) + "-" + std::to_string(random());
        result.path = base / name;
        // The user's temporary directory is private to the user; the new directory inherits
        // its access list.
        if (::CreateDirectoryW(result.path.c_str(), nullptr)) {
            result.error.clear();
            return result;
        }
        result.error = harness::last_os_error();
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return result;
    }
    return result;
}

namespace {

// A directory held open while it is emptied: without delete sharing, so nobody can rename it away
// and put a junction in its place, and opened as itself even when it is a reparse point.
HANDLE hold_directory(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the held directory lies on the volume `volume` and is no reparse point (a symbolic link,
// a junction or a mounted folder), the only kind that the removal enters.
bool enterable(HANDLE held, DWORD volume) {
    BY_HANDLE_FILE_INFORMATION information;
    return ::GetFileInformationByHandle(held, &information) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && information.dwVolumeSerialNumber == volume;
}

void remove_contents(const std::wstring& dir, DWORD volume, std::vector<std::filesystem::path>& left) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = dir + L"\\" + name;
        bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            ::SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if (!directory) {
            ::DeleteFileW(path.c_str());
            continue;
        }
        HANDLE held = hold_directory(path);
        if (held == INVALID_HANDLE_VALUE) continue;
        const bool enter = enterable(held, volume);
        if (enter) remove_contents(path, volume, left);
        ::CloseHandle(held);
        // A link or a mounted folder goes as itself, with RemoveDirectoryW, which never touches
        // what it leads to; one that stays is reported.
        if (!::RemoveDirectoryW(path.c_str()) && !enter) left.emplace_back(path);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

}  // namespace

std::vector<std::filesystem::path> remove_tree(const std::filesystem::path& root) noexcept {
    std::vector<std::filesystem::path> left;
    try {
        HANDLE held = hold_directory(root.wstring());
        if (held == INVALID_HANDLE_VALUE) return left;
        BY_HANDLE_FILE_INFORMATION information;
        if (::GetFileInformationByHandle(held, &information) &&
            !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            remove_contents(root.wstring(), information.dwVolumeSerialNumber, left);
        }
        ::CloseHandle(held);
        ::RemoveDirectoryW(root.c_str());
    } catch (...) {
        // Out of memory while building names: leave the rest behind.
    }
    return left;
}

// Windows marks no directory with a lock (its names carry the process id already); a later run
// removes nothing.
DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
    handle_ = std::exchange(other.handle_, -1);
    return *this;
}

DirectoryLock::~DirectoryLock() = default;

StaleRemoval remove_stale_temp_directories() noexcept { return {}; }

}  // namespace harness
