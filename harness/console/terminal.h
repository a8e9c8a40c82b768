// Where console bytes go, and the colour operations of a terminal. Two terminals exist: the
// terminfo terminal (escape sequences) and the console-attribute terminal (Windows consoles).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "harness/expected.h"

namespace harness {

// 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8 to 15 bright forms.
using TerminalColour = std::uint8_t;
namespace colour {
constexpr TerminalColour red = 1;
constexpr TerminalColour green = 2;
constexpr TerminalColour yellow = 3;
constexpr TerminalColour cyan = 6;
}  // namespace colour

// A byte stream: standard output, or a string in tests.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all bytes or returns the first error.
    [[nodiscard]] virtual std::error_code write(std::string_view bytes) = 0;
    [[nodiscard]] virtual std::error_code flush() = 0;
};

// The process's standard output through C stdio, line-buffered. A closed pipe is an error
// (EPIPE), never a signal: make_stdout_sink makes sure of that.
std::unique_ptr<OutputSink> make_stdout_sink();

// Appends to a string the caller owns; tests use it. After fail_after(n) bytes every write
// and flush fails with a broken-pipe error.
class StringSink final : public OutputSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}
    [[nodiscard]] std::error_code write(std::string_view bytes) override;
    [[nodiscard]] std::error_code flush() override;
    void fail_after(std::size_t bytes) { fail_after_ = bytes; }
    std::size_t flush_count() const { return flush_count_; }

private:
    std::string& text_;
    std::size_t fail_after_ = static_cast<std::size_t>(-1);
    std::size_t flush_count_ = 0;
};

class Terminal {
public:
    virtual ~Terminal() = default;
    [[nodiscard]] virtual std::error_code write(std::string_view bytes) = 0;
    [[nodiscard]] virtual std::error_code flush() = 0;
    // Whether the colour was applied.
    [[nodiscard]] virtual Expected<bool> set_foreground(TerminalColour colour) = 0;
    // Whether anything was done.
    [[nodiscard]] virtual Expected<bool> reset_colours() = 0;
};

}  // namespace harness
