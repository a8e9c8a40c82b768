// The tool's command-line arguments as UTF-8 text. process_arguments_posix.cpp and
// process_arguments_windows.cpp implement it.
#pragma once

#include <string>
#include <vector>

namespace kro {

// The arguments after the program path, from main's argc and argv. Windows hands main its
// arguments in the ANSI code page, so there they are read from the UTF-16 command line instead.
std::vector<std::string> command_arguments(int argc, char** argv);

}  // namespace kro
