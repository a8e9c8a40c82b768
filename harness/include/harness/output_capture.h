// Per-thread capture of what a case prints. While capture streams are installed, std::cout,
// std::cerr and std::clog write into the calling thread's capture buffer when it has one, and
// to the real streams otherwise. Threads started with harness::start_thread inherit the target.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace harness {

// Shared by a case thread and the threads it starts; guarded by its own lock.
class CaptureBuffer {
public:
    void append(std::string_view bytes);
    std::string contents() const;
    // The bytes so far, leaving the buffer empty: no copy of a large capture.
    std::string take();

private:
    mutable std::mutex mutex_;
    std::string bytes_;
};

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

// Replaces the buffers of std::cout, std::cerr and std::clog with per-thread dispatchers for
// as long as it lives. One at a time, on the main thread.
class CaptureStreams {
public:
    CaptureStreams();
    ~CaptureStreams();
    CaptureStreams(const CaptureStreams&) = delete;
    CaptureStreams& operator=(const CaptureStreams&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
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
