// A byte stream into a string the caller owns, which can be told to fail: the test stand-in for
// standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/console/output_sink.h"

namespace harness {

// After fail_after(n) bytes every write and flush fails with a broken-pipe error.
class StringSink final : public OutputSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}

    [[nodiscard]] std::error_code write(std::string_view bytes) override {
        if (text_.size() + bytes.size() > fail_after_) {
            const std::size_t room = fail_after_ > text_.size() ? fail_after_ - text_.size() : 0;
            text_.append(bytes.substr(0, room));
            return std::make_error_code(std::errc::broken_pipe);
        }
        text_.append(bytes);
        return {};
    }

    [[nodiscard]] std::error_code flush() override {
        ++flush_count_;
        if (text_.size() >= fail_after_) return std::make_error_code(std::errc::broken_pipe);
        return {};
    }

    void fail_after(std::size_t bytes) { fail_after_ = bytes; }
    std::size_t flush_count() const { return flush_count_; }

private:
    std::string& text_;
    std::size_t fail_after_ = static_cast<std::size_t>(-1);
    std::size_t flush_count_ = 0;
};

}  // namespace harness
