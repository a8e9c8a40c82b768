// Standard output as a byte stream.
#include "runner/console/output_sink.h"

#include <cstdio>

#include "harness/error.h"
#include "platform/system.h"

namespace harness {
namespace {

class StdoutSink final : public OutputSink {
public:
    std::error_code write(std::string_view bytes) override {
        if (bytes.empty()) return {};
        platform::clear_runtime_error();
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        if (written != bytes.size()) return take_error();
        return {};
    }

    std::error_code flush() override {
        platform::clear_runtime_error();
        if (std::fflush(stdout) != 0) return take_error();
        return {};
    }

    // A line-buffered stream would make a system call of every line.
    std::error_code write_whole(std::string_view bytes) override {
        if (const int code = platform::write_standard_output_whole(bytes)) return os_error(code);
        return {};
    }

private:
    static std::error_code take_error() {
        const int code = platform::runtime_error_code();
        std::clearerr(stdout);
        return code != 0 ? os_error(code) : make_error_code(HarnessErrc::WriteZero);
    }
};

}  // namespace

std::unique_ptr<OutputSink> make_stdout_sink() {
    static const bool prepared = [] {
        platform::ignore_broken_pipe_signal();
        // Line-buffered even on a pipe, so that every line shows as soon as it is complete.
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        return true;
    }();
    (void)prepared;
    return std::make_unique<StdoutSink>();
}

}  // namespace harness
