// POSIX: whole-file reads and writes with open(2), read(2) and write(2); replacing a file with
// rename(2), which swaps the name over to the new file in one step.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "harness/error.h"
#include "tests/golden_live/file_io.h"
#include "tests/golden_live/unique_fd.h"

namespace golden_live {

namespace {

// Loops because write(2) may take fewer bytes than asked: with 100 bytes, a write of 60 leaves a
// 40-byte slice for the next round. EINTR retries the same slice, and a count of zero becomes
// WriteZero instead of looping forever.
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

// Shared by all threads; the atomic increment gives each replace_file call its own suffix within
// the process.
std::atomic<unsigned> replacement_count{0};

}  // namespace

// Reads 64 KiB at a time until read returns 0 at end of file, retrying reads that a signal
// interrupts; an empty file yields no bytes, and any other failure returns the OS error.
harness::Expected<harness::Bytes> read_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return harness::last_os_error();
    harness::Bytes bytes;
    unsigned char buffer[65536];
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
    // O_TRUNC cuts an existing file to zero first, so a shorter content leaves no old tail; the
    // umask further narrows mode 0666.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return harness::last_os_error();
    if (auto error = write_all(fd.get(), bytes)) return error;
    // Released from UniqueFd so the descriptor is closed once, here, where a failing close can
    // still be reported.
    if (::close(fd.release()) != 0) return harness::last_os_error();
    return {};
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes) {
    // A name of its own per process and call: two cases never share the new file.
    std::filesystem::path fresh = path;
    fresh += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(replacement_count++);
    // O_EXCL makes open fail when the name already exists instead of writing into that file.
    UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return harness::last_os_error();
    std::error_code error = write_all(fd.get(), bytes);
    // The steps run in order only while none has failed: fsync puts the contents on disk before
    // rename points the name at them. On any failure the new file is unlinked and the file at
    // `path` is left as it was. Path "a.stdout", pid 4242, count 0 gives "a.stdout.new-4242-0".
    if (!error && ::fsync(fd.get()) != 0) error = harness::last_os_error();
    if (!error && ::close(fd.release()) != 0) error = harness::last_os_error();
    if (!error && ::rename(fresh.c_str(), path.c_str()) != 0) error = harness::last_os_error();
    if (error) ::unlink(fresh.c_str());
    return error;
}

}  // namespace golden_live
