#include "harness/output_capture.h"
#include "harness/extend/capture_streams.h"

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <utility>

namespace harness {
namespace {

// The ScopedCapture in force on this thread holds the buffer; this points at its holder. Thread-
// locals here are trivially destructible: MinGW-w64 frees a thread's thread-local storage before it
// runs the destructors of thread-local objects, which would then touch freed memory.
thread_local const std::shared_ptr<CaptureBuffer>* capture_target = nullptr;

CaptureBuffer* target() { return capture_target ? capture_target->get() : nullptr; }

// An unbuffered stream buffer that sends each write to the calling thread's capture target,
// or to the stream buffer it replaced.
class DispatchingBuffer final : public std::streambuf {
public:
    explicit DispatchingBuffer(std::streambuf* original) : original_(original) {}
    std::streambuf* original() const { return original_; }

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (CaptureBuffer* buffer = target()) {
            buffer->append({bytes, static_cast<std::size_t>(count)});
            return count;
        }
        return original_->sputn(bytes, count);
    }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    int sync() override { return target() ? 0 : original_->pubsync(); }

private:
    std::streambuf* original_;
};

void write_stream(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    bytes_.append(bytes);
}

std::string CaptureBuffer::contents() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

std::string CaptureBuffer::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(bytes_, std::string());
}

std::shared_ptr<CaptureBuffer> current_capture() { return capture_target ? *capture_target : nullptr; }

ScopedCapture::ScopedCapture(std::shared_ptr<CaptureBuffer> buffer)
    : buffer_(std::move(buffer)), previous_(std::exchange(capture_target, buffer_ ? &buffer_ : nullptr)) {}

ScopedCapture::~ScopedCapture() { capture_target = previous_; }

struct CaptureStreams::Impl {
    DispatchingBuffer out{std::cout.rdbuf()};
    DispatchingBuffer err{std::cerr.rdbuf()};
    DispatchingBuffer log{std::clog.rdbuf()};
};

CaptureStreams::CaptureStreams() : impl_(std::make_unique<Impl>()) {
    std::cout.flush();
    std::cout.rdbuf(&impl_->out);
    std::cerr.rdbuf(&impl_->err);
    std::clog.rdbuf(&impl_->log);
}

CaptureStreams::~CaptureStreams() {
    std::cout.rdbuf(impl_->out.original());
    std::cerr.rdbuf(impl_->err.original());
    std::clog.rdbuf(impl_->log.original());
}

void print(std::string_view text) {
    if (CaptureBuffer* buffer = target()) {
        buffer->append(text);
    } else {
        write_stream(stdout, text);
    }
}

void eprint(std::string_view text) {
    if (CaptureBuffer* buffer = target()) {
        buffer->append(text);
    } else {
        write_stream(stderr, text);
    }
}

}  // namespace harness
