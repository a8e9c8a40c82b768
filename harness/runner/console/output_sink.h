// Where console bytes go: a byte stream, standard output or (in tests) a string.
#pragma once

#include <memory>
#include <string_view>
#include <system_error>

namespace harness {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all bytes or returns the first error.
    [[nodiscard]] virtual std::error_code write(std::string_view bytes) = 0;
    [[nodiscard]] virtual std::error_code flush() = 0;
    // Writes all bytes at once, past any line buffering, and flushes; the first error.
    [[nodiscard]] virtual std::error_code write_whole(std::string_view bytes) {
        if (const std::error_code error = write(bytes)) return error;
        return flush();
    }
};

// The process's standard output through C stdio, line-buffered. A closed pipe is an error
// (EPIPE), never a signal: make_stdout_sink makes sure of that.
std::unique_ptr<OutputSink> make_stdout_sink();

}  // namespace harness
