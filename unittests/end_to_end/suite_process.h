// Starts the built suite (or another program) for the end-to-end tests, in an environment that
// the test controls: the test's own environment without any harness setting or KRO_BINARY, plus
// the given overrides. suite_process_posix.cpp implements it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace golden_live::end_to_end {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
    int exit_code = -1;  // -1 when the program ended without one (a signal) or could not start
    std::string out;
    std::string err;
};

// Runs `arguments` (the program's path first, no PATH search, no shell) with standard input
// empty, drains both output streams concurrently and waits without a time limit. The overrides
// of `environment` are set in order: a later one of the same name wins.
ProgramRun run_program(const std::vector<std::string>& arguments, const Environment& environment);

// A program whose standard output is read line by line while it runs; its standard error goes to
// `error_file`. The destructor waits for the program; move-only.
class StreamedProgram {
public:
    StreamedProgram(const std::vector<std::string>& arguments, const Environment& environment,
                    const std::filesystem::path& error_file);
    StreamedProgram(StreamedProgram&& other) noexcept;
    StreamedProgram& operator=(StreamedProgram&&) = delete;
    StreamedProgram(const StreamedProgram&) = delete;
    ~StreamedProgram();

    bool started() const { return process_id_ > 0; }
    // The next line of standard output with its line break, as soon as it has arrived; the
    // unterminated rest at the end; nothing once the stream has ended. Blocks until then.
    std::optional<std::string> next_line();
    // Reads standard output to its end (the rest is dropped) and waits: the exit code, or -1.
    int finish();

private:
    int process_id_ = -1;
    int out_fd_ = -1;
    std::string pending_;
    bool ended_ = false;
};

// A new, uniquely named directory in the system's temporary directory, removed with everything
// in it by the destructor (errors ignored). Move-only.
class ScratchDirectory {
public:
    ScratchDirectory();
    ScratchDirectory(ScratchDirectory&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ScratchDirectory& operator=(ScratchDirectory&&) = delete;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ~ScratchDirectory();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace golden_live::end_to_end
