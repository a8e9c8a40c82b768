/*
 * Checks through std::filesystem::status that the path is a regular file, then opens it in binary
 * mode and copies its bytes with stream iterators; each failure comes back as an error code.
 */
#include "kro_stand_in/text_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "kro_stand_in/kro_error.h"

namespace kro {

Expected<std::string> read_text_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return error;
    if (!std::filesystem::is_regular_file(status)) return make_error_code(KroErrc::NotARegularFile);
    // Cleared so that a value left over from earlier calls is not reported as the reason the open
    // failed.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // The streams library keeps no reason; the C library's errno is the best one left.
        const int reason = errno;
        return reason != 0 ? std::error_code(reason, std::generic_category())
                           : std::make_error_code(std::errc::permission_denied);
    }
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) return std::make_error_code(std::errc::io_error);
    return bytes;
}

}  // namespace kro
