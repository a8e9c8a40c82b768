// POSIX: streams are already binary.
#include "kro_stand_in/standard_streams.h"

namespace kro {

void use_binary_standard_streams() {}

}  // namespace kro
