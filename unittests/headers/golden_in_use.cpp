// harness/golden.h alone: what a golden suite writes in its messages.
#include "harness/golden.h"

#include <chrono>

#include "headers_in_use.h"

std::string golden_in_use() {
    return harness::command_text({"kro", "live"}) + ", " + harness::seconds_text(std::chrono::milliseconds(2500));
}
