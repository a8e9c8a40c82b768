// POSIX: the arguments are the bytes main receives.
#include "kro_stand_in/process_arguments.h"

namespace kro {

std::vector<std::string> command_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace kro
