// What a suite adds around a run of its cases (SuiteHooks), declared apart from run_harness so that
// the toolkit's GoldenSuite can hand over hooks of its own without the case runner's headers.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "harness/error.h"
#include "harness/settings.h"

namespace harness {

// Which threads run a suite's cases.
enum class CaseThreads {
    // As <prefix>POOL says; without it, OnePerCase.
    Setting,
    // A new thread for each case, named after it; <prefix>POOL is not read.
    OnePerCase,
    // A fixed set of worker threads, as many as the worker count, each named after the case it
    // runs while it runs it; for suites of many small cases. <prefix>POOL is not read.
    Pool,
};

// What a suite adds around a run of its cases; every member is optional.
struct SuiteHooks {
    // The prefix of the harness's own settings: with "MY_SUITE_", MY_SUITE_THREADS sets the worker
    // count (settings.h lists the rest of each name).
    std::string settings_prefix = std::string(settings::default_prefix);
    // The directory, ending in a separator, that is removed from the front of the paths of failed
    // checks; empty leaves them whole. A suite usually passes its project's source directory.
    std::string source_root;
    // The separator of the paths in failure positions; none gives the platform's own ('/' on
    // POSIX, '\\' on Windows).
    std::optional<char> path_separator;
    // Reads the suite's own settings through `lookup`, once the command line has been read and
    // before any case runs (not for help or a listing). A returned error stops the run with
    // "error: " and its message, and status 101; Error::success() lets it go on. Settings errors
    // come from settings::invalid_setting and its kin (settings.h).
    std::function<Error(const settings::Lookup& lookup)> prepare;
    // Whether the temporary directories (temp_directory.h) that cases let go of are removed on a
    // thread of the run's own, so that a case's result is reported without waiting for the removal
    // of its home; the run waits for every removal before it ends. Off: each is removed before its
    // case's result is taken. The setting <prefix>BACKGROUND_REMOVAL ("1" or "0") overrides it.
    bool remove_homes_in_background = true;
    // Whether a run that removed the temporary directories left by killed runs (stale: their maker
    // is gone and nobody holds their lock; remove_stale_temp_directories in temp_directory.h) says
    // so in one line on standard error. They are removed either way.
    bool report_stale_homes = true;
    // Called once after the last case has ended and the report is written, before the exit
    // status is settled; it may write to standard error.
    std::function<void()> finished;
    // Called after `finished` with whether every case of the registry ran (none filtered out,
    // skipped, left to another shard, ignored or cut off by fail-fast) and whether every case that
    // ran passed; false from it ends the run with status 101 even when every case passed. Not
    // called when the run stopped with an error.
    std::function<bool(bool every_case_ran, bool passed)> audit;
    // Which threads run the cases. Each case has a capture of its own and its name as its thread's
    // name on every choice; only the pool shares a thread's id between cases.
    CaseThreads case_threads = CaseThreads::Setting;
};

}  // namespace harness
