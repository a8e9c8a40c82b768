// Where the systems differ in what golden_cli relies on: how a list of paths is written, which
// variables name a user's home, which file names a program search tries and which files may be run.
// system_conventions_posix.cpp and system_conventions_windows.cpp implement it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace harness::platform {

// The platform as a transcript's %platform condition names it: "posix" or "windows".
std::string_view platform_name();

// The shell of a %shell mark that names none, when the configuration names none either: sh -c on
// POSIX, cmd /c on Windows.
std::vector<std::string> default_shell();

// What separates the paths of a list such as PATH or GOLDEN_CLI_CASES: ':' on POSIX, ';' on Windows.
std::filesystem::path::value_type path_list_separator();

// The variables that name a user's home, set to the case's home for every command: HOME on POSIX;
// HOME and USERPROFILE on Windows, whose programs read the second.
std::vector<std::string> home_variables();

// The file names that a search of one directory tries for `name`, in order, given the value of
// PATHEXT (empty when unset; only Windows reads it): `name` alone on POSIX; on Windows `name`
// with each of PATHEXT's extensions (.COM;.EXE;.BAT;.CMD when it is empty), and `name` alone first
// when it already ends in one of them.
std::vector<std::string> candidate_file_names(std::string_view name, std::string_view pathext);

// What follows a program's name in the name of its file: "" on POSIX, ".exe" on Windows.
std::string_view executable_suffix();

// Whether `file` is a file this process may start: a regular file (after links) with execute
// permission on POSIX, a regular file on Windows.
bool is_runnable_file(const std::filesystem::path& file);

// Whether standard input is a terminal (on Windows: a console), as an interactive review needs.
bool input_is_terminal();
// Whether standard output is a terminal (on Windows: a console), for colour by default.
bool output_is_terminal();

}  // namespace harness::platform
