// POSIX: a suite (golden_live, or another built on the harness) started for the interrupt tests,
// so that the test can signal it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace golden_live::testing {

// Starts the suite `program` with `arguments` (its own path not included), with the environment
// `overrides` (NAME=value) on top of this process's, and with the default dispositions of SIGINT,
// SIGTERM and SIGHUP whatever this test was started with. The child's process id, or -1 when it
// could not be started. A non-empty `error_file` takes the child's standard error (created or
// emptied), and its standard output goes to /dev/null.
pid_t spawn_suite(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& overrides, const std::string& error_file = {});

}  // namespace golden_live::testing
