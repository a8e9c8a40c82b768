// Windows: a directory under GetTempPathW named from the process id, a counter and random bits,
// and a FindFirstFileW walk for the removal that deletes reparse points (symbolic links,
// junctions) as links and never descends into them.
#include <windows.h>

#include <atomic>
#include <random>
#include <string>

#include "harness/error.h"
#include "tests/golden_live/temp_directory.h"

namespace golden_live {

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

void remove_contents(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = dir + L"\\" + name;
        bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
            ::SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        }
        if (directory) {
            // A directory link is removed with RemoveDirectoryW, which deletes the link itself.
            if (!link) remove_contents(path);
            ::RemoveDirectoryW(path.c_str());
        } else {
            ::DeleteFileW(path.c_str());
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
}

}  // namespace

void remove_tree(const std::filesystem::path& root) noexcept {
    try {
        DWORD attributes = ::GetFileAttributesW(root.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return;
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) remove_contents(root.wstring());
        ::RemoveDirectoryW(root.c_str());
    } catch (...) {
        // Out of memory while building names: leave the rest behind.
    }
}

}  // namespace golden_live
