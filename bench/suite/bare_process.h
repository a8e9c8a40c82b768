// What the benchmarks measure the suite's own machinery against: children started bare, a few at
// a time, and a child drained on a bare pipe pair by two plain reader threads or by one poll loop;
// and the process's peak resident memory. bare_process_posix.cpp implements them; the benchmarks
// are run by hand on the build machine only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness/expected.h"
#include "harness/process.h"
#include "harness/text.h"

namespace golden_live::bench {

struct BareResult {
    int exit_code = -1;
    harness::Bytes stdout_bytes;
    harness::Bytes stderr_bytes;
};

// Starts `arguments[0]` (a path) with standard output and error on two pipes and standard input
// on a third that is closed at once; one plain thread per pipe reads 64 KiB at a time and appends
// to a growing vector; waits for the child, then for both threads.
harness::Expected<BareResult> run_on_bare_pipes(const std::vector<std::string>& arguments);

// How the one-loop runner learns that the child has ended.
enum class ExitWatch {
    AfterPipes,  // waitpid(2) once both output pipes have ended
    Pidfd,       // a pidfd (pidfd_open(2), Linux 5.3) in the same poll set as the pipes
};

// Whether this system gives pidfds; ExitWatch::Pidfd fails without them.
bool pidfds_supported();

// Starts `arguments[0]` (a path) as run_on_bare_pipes does, and drains both pipes on the calling
// thread alone: one poll(2) loop over the two pipes (and the pidfd), 64 KiB reads appended to a
// growing vector, then waitpid(2).
harness::Expected<BareResult> run_with_one_poll(const std::vector<std::string>& arguments, ExitWatch watch);

// Runs every child to its end, at most `at_once` at a time, with its environment settings and
// working directory, its three standard streams on the null device. Fails when one cannot be
// started or waited for.
std::error_code run_bare(const std::vector<harness::Command>& children, std::size_t at_once);

// Processor time, user and system, of every child of this process that has been waited for, and
// of the children they waited for in turn, in seconds.
double waited_children_cpu_seconds();

// Processor time, user and system, of this process's own threads so far, in seconds.
double own_cpu_seconds();

// The highest resident memory of this process so far, in bytes; 0 when it cannot be read.
std::uint64_t peak_resident_bytes();

// The highest resident memory of any child of this process that has been waited for (and of the
// children they waited for in turn), in bytes.
std::uint64_t waited_children_peak_resident_bytes();

// Keeps this process and every child it starts from now on to the first `count` processors that
// it may run on now (what `taskset` sets); the processors taken, empty when it could not.
std::vector<int> pin_to_first_processors(std::size_t count);

// The system's load averages over 1, 5 and 15 minutes, as text; empty when unknown.
std::string load_averages();

}  // namespace golden_live::bench
