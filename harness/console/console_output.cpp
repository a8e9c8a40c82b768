#include "harness/console/console_output.h"

#include <cstdio>

#include "harness/error.h"
#include "harness/platform/system.h"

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

std::error_code StringSink::write(std::string_view bytes) {
    if (text_.size() + bytes.size() > fail_after_) {
        const std::size_t room = fail_after_ > text_.size() ? fail_after_ - text_.size() : 0;
        text_.append(bytes.substr(0, room));
        return std::make_error_code(std::errc::broken_pipe);
    }
    text_.append(bytes);
    return {};
}

std::error_code StringSink::flush() {
    ++flush_count_;
    if (text_.size() >= fail_after_) return std::make_error_code(std::errc::broken_pipe);
    return {};
}

ConsoleOutput ConsoleOutput::terminal(std::unique_ptr<Terminal> terminal) {
    ConsoleOutput output;
    output.terminal_ = std::move(terminal);
    return output;
}

ConsoleOutput ConsoleOutput::plain(std::unique_ptr<OutputSink> sink) {
    ConsoleOutput output;
    output.sink_ = std::move(sink);
    return output;
}

std::error_code ConsoleOutput::write(std::string_view bytes) {
    return terminal_ ? terminal_->write(bytes) : sink_->write(bytes);
}

std::error_code ConsoleOutput::flush() { return terminal_ ? terminal_->flush() : sink_->flush(); }

bool choose_colour(ColorMode mode, bool capture_on, bool list_mode) {
    if (list_mode) return false;
    switch (mode) {
        case ColorMode::Always: return true;
        case ColorMode::Never: return false;
        case ColorMode::Auto: return capture_on && platform::stdout_is_terminal();
    }
    return false;
}

std::error_code put_plain(ConsoleOutput& output, std::string_view text) {
    if (auto error = output.write(text)) return error;
    return output.flush();
}

std::error_code put_coloured(ConsoleOutput& output, bool use_colour, std::string_view text,
                             TerminalColour colour) {
    Terminal* terminal = output.terminal();
    if (terminal != nullptr && use_colour) {
        if (auto applied = terminal->set_foreground(colour); !applied) return applied.error();
    }
    if (auto error = output.write(text)) return error;
    if (terminal != nullptr && use_colour) {
        if (auto reset = terminal->reset_colours(); !reset) return reset.error();
    }
    return output.flush();
}

}  // namespace harness
