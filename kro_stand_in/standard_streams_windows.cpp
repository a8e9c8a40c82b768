// Windows: the C runtime opens standard streams in text mode; switch both to binary (_setmode).
#include "kro_stand_in/standard_streams.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace kro {

void use_binary_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace kro
