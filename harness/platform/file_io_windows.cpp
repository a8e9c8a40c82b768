// Windows: whole-file reads and writes with CreateFileW, ReadFile and WriteFile.
#include <windows.h>

#include <string>

#include "harness/error.h"
#include "harness/file_io.h"
#include "platform/unique_handle.h"

namespace harness {

namespace {

std::error_code write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD length, so bytes go in chunks of at most 0x40000000 (1 GiB). A 3
        // GiB buffer therefore takes three calls.
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
            return harness::last_os_error();
        }
        // A call that succeeds but writes nothing returns WriteZero, which keeps the loop from
        // never ending.
        if (written == 0) return harness::make_error_code(harness::HarnessErrc::WriteZero);
        bytes.remove_prefix(written);
    }
    return {};
}

}  // namespace

harness::Expected<harness::Bytes> read_file(const std::filesystem::path& path) {
    // The share flags let other handles to the file read or write it while this read runs.
    UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return harness::last_os_error();
    harness::Bytes bytes;
    unsigned char buffer[65536];
    for (;;) {
        DWORD count = 0;
        // The call asks for 64 KiB each time and appends however many bytes come back.
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            return harness::last_os_error();
        }
        // ReadFile signals end of file as success with zero bytes read, which ends the loop.
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

std::error_code write_file(const std::filesystem::path& path, std::string_view bytes) {
    UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return harness::last_os_error();
    if (auto error = write_all(file.get(), bytes)) return error;
    // The close result is checked, so a failure there is returned instead of being lost.
    if (!::CloseHandle(file.release())) return harness::last_os_error();
    return {};
}

}  // namespace harness
