/*
 * Keeps written bytes in memory and hands them on in one write_whole call.
 */
#include "runner/console/buffered_output.h"

#include <utility>

namespace harness {

std::error_code BufferedOutput::write(std::string_view bytes) {
    kept_.append(bytes);
    return {};
}

// std::exchange empties the buffer first, so kept bytes are dropped even when the write fails.
std::error_code BufferedOutput::write_out() { return output_->write_whole(std::exchange(kept_, {})); }

}  // namespace harness
