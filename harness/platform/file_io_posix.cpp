// POSIX: whole-file reads and writes with open(2), read(2) and write(2).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "harness/error.h"
#include "harness/file_io.h"
#include "platform/unique_fd.h"

namespace harness {

namespace {

// write(2) may take only part of the bytes, so the loop goes on until the view is empty. EINTR
// retries the same slice, and a zero count returns WriteZero rather than spinning forever.
std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return harness::last_os_error();
        }
        if (count == 0) return harness::make_error_code(harness::HarnessErrc::WriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

}  // namespace

harness::Expected<harness::Bytes> read_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of programs that child processes execute.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return harness::last_os_error();
    harness::Bytes bytes;
    unsigned char buffer[65536];
    // Reads 64 KiB at a time until read returns 0 at end of file, retrying on EINTR.
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return harness::last_os_error();
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

std::error_code write_file(const std::filesystem::path& path, std::string_view bytes) {
    // Creates the file or truncates an existing one; the 0666 mode is narrowed by the process
    // umask.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return harness::last_os_error();
    if (auto error = write_all(fd.get(), bytes)) return error;
    // close is checked because a write error can first show up there. release takes the descriptor
    // out of UniqueFd before it is closed here.
    if (::close(fd.release()) != 0) return harness::last_os_error();
    return {};
}

}  // namespace harness
