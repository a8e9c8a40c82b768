// Printing from a case: into the case's capture while the run captures it, and threads that print
// into the same capture. While the run loop's capture streams are installed
// (extend/capture_streams.h), std::cout, std::cerr and std::clog write into the calling thread's
// capture buffer when it has one, and to the real streams otherwise. Threads started with
// harness::start_thread inherit the target.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace harness {

// What a case thread prints into (extend/capture_streams.h), shared with the threads it starts.
class CaptureBuffer;

// The calling thread's capture target, or null when its output is not captured.
std::shared_ptr<CaptureBuffer> current_capture();

// Directs the calling thread's printing into `buffer` (null: not captured) until destroyed.
class ScopedCapture {
public:
    explicit ScopedCapture(std::shared_ptr<CaptureBuffer> buffer);
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

private:
    std::shared_ptr<CaptureBuffer> buffer_;
    const std::shared_ptr<CaptureBuffer>* previous_;
};

// The harness's print functions: into the calling thread's capture, else to standard
// output / standard error.
void print(std::string_view text);
void eprint(std::string_view text);

// Starts a thread that prints into the same capture target as the calling thread.
template <class F>
std::jthread start_thread(F&& body) {
    return std::jthread([target = current_capture(), body = std::forward<F>(body)]() mutable {
        ScopedCapture scope(std::move(target));
        body();
    });
}

}  // namespace harness
