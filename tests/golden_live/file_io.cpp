/*
 * Converts between UTF-8 text and filesystem paths through std::u8string, so a path keeps the same
 * bytes as its text on every platform. Directory creation reports its errors as harness OS errors.
 */
#include "tests/golden_live/file_io.h"

#include "harness/error.h"

namespace golden_live {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::error_code as_os_error(std::error_code error) {
    if (!error) return error;
    // Only errors of the standard generic and system categories are rewrapped, by their numeric
    // value; any other category passes through unchanged.
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        return harness::os_error(error.value());
    }
    return error;
}

std::error_code make_directories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return as_os_error(error);
}

}  // namespace golden_live
