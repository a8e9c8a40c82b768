// POSIX: a suite started with posix_spawn for the interrupt tests.
#include "unittests/suite/spawn_suite_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

// The environment of this process, read as a null-terminated list of NAME=value strings.
extern char** environ;

namespace golden_live::testing {

pid_t spawn_suite(const std::string& suite, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& overrides, const std::string& error_file) {
    // The overrides come first: of two entries of one name, the child's getenv finds the earlier.
    std::vector<std::string> texts = overrides;
    // Nothing is removed from the parent's entries, so a name that is both overridden and
    // inherited appears twice in the child's list.
    for (char** entry = environ; *entry != nullptr; ++entry) texts.emplace_back(*entry);
    std::vector<char*> envp;
    // envp points into the buffers of the strings in texts, so texts must not change until
    // posix_spawn has returned.
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    // The copies give writable buffers, because argv and envp are arrays of char* while the
    // parameters are const.
    std::string program = suite;
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = {program.data()};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    // Returning these three signals to their default action in the child undoes any ignore
    // inherited from how the test was started, so a signal sent by the test can end the suite.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&defaults, signal_number);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!error_file.empty()) {
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    const int status = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // posix_spawn returns an error number instead of setting errno, and any nonzero result becomes
    // -1.
    return status == 0 ? pid : -1;
}

}  // namespace golden_live::testing
