// What the run loop installs to capture what each case prints: the buffer a case thread prints
// into and the per-thread dispatchers of the standard streams. For those who write a runner of
// their own; a suite's cases print through output_capture.h.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "harness/output_capture.h"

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

}  // namespace harness
