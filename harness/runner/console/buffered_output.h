// An output that keeps every byte until it is written out whole: a listing goes to a
// line-buffered standard output in one write instead of one per line. Never coloured.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/console/console_output.h"

namespace harness {

class BufferedOutput final : public ConsoleOutput {
public:
    explicit BufferedOutput(std::unique_ptr<ConsoleOutput> output) : output_(std::move(output)) {}
    // Keeps the bytes; never fails.
    [[nodiscard]] std::error_code write(std::string_view bytes) override;
    // Does nothing: the bytes go out with write_out().
    [[nodiscard]] std::error_code flush() override { return {}; }
    // Writes what was kept to the output at once (write_whole); the first error.
    [[nodiscard]] std::error_code write_out();

private:
    std::unique_ptr<ConsoleOutput> output_;
    std::string kept_;
};

}  // namespace harness
