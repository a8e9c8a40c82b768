// Windows: path lists split at ';', programs read the home from USERPROFILE (and ports of POSIX
// tools from HOME), a program search tries the extensions of PATHEXT as cmd.exe does, and any
// regular file may be handed to CreateProcess.
#include "platform/system_conventions.h"

#include <io.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace harness::platform {

std::string_view platform_name() { return "windows"; }

std::vector<std::string> default_shell() { return {"cmd", "/c"}; }
namespace {

// What cmd.exe tries when PATHEXT is unset.
constexpr std::string_view default_pathext = ".COM;.EXE;.BAT;.CMD";

// Extensions compare without regard to ASCII case, as the file system compares names.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
}

}  // namespace

std::filesystem::path::value_type path_list_separator() { return L';'; }

std::vector<std::string> home_variables() { return {"HOME", "USERPROFILE"}; }

std::vector<std::string> candidate_file_names(std::string_view name, std::string_view pathext) {
    if (pathext.empty()) pathext = default_pathext;
    std::vector<std::string> extensions;
    while (!pathext.empty()) {
        const std::size_t end = std::min(pathext.find(';'), pathext.size());
        if (end > 0) extensions.emplace_back(pathext.substr(0, end));
        pathext.remove_prefix(std::min(end + 1, pathext.size()));
    }
    std::vector<std::string> names;
    if (std::any_of(extensions.begin(), extensions.end(),
                    [&](const std::string& extension) { return ends_with_ignoring_case(name, extension); })) {
        names.emplace_back(name);
    }
    for (const std::string& extension : extensions) names.push_back(std::string(name) + extension);
    return names;
}

std::string_view executable_suffix() { return ".exe"; }

bool is_runnable_file(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

bool input_is_terminal() { return ::_isatty(::_fileno(stdin)) != 0; }

bool output_is_terminal() { return ::_isatty(::_fileno(stdout)) != 0; }

}  // namespace harness::platform
