/*
 * Handles the accept, reject and review sub-commands for pending results: files ending in .new
 * that hold a proposed new version of a case directory's file. find_pending collects them, either
 * beside their originals in each case directory or mirrored under one pending directory, and pairs
 * each with the original it would replace. run_pending_command parses the sub-command's words and
 * finds the changes. It then lists them, hands them to review_changes, or applies accept_change or
 * reject_change to each in turn; accepting writes through write_original.
 */
#include "golden_cli/pending.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <variant>

#include "golden_cli/cli_options.h"
#include "golden_cli/review.h"
#include "harness/extend/interrupt.h"
#include "harness/file_io.h"
#include "harness/golden.h"
#include "harness/path_text.h"
#include "platform/beneath_path.h"

namespace golden_cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view pending_suffix = ".new";

std::string generic(const fs::path& path) {
    // Uses forward slashes on every platform, so the .new test and the filters see the same text
    // everywhere.
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The regular files below `root` whose names end in ".new", relative to it; links are not entered.
std::vector<std::string> pending_names_below(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    // An error from opening or advancing the walk ends it with the names found so far. Directory
    // links are not followed, as follow_directory_symlink is not set.
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code status_error;
        // symlink_status looks at the entry itself, so links to files are skipped too, and so is
        // an entry whose status cannot be read.
        if (walk->symlink_status(status_error).type() != fs::file_type::regular) continue;
        const std::string relative = generic(walk->path().lexically_relative(root));
        // The name must be longer than the suffix, so a bare .new directly under root, which would
        // name an empty original, is not taken.
        if (relative.size() > pending_suffix.size() && relative.ends_with(pending_suffix)) names.push_back(relative);
    }
    return names;
}

void put(FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

bool matches(std::string_view relative, std::span<const std::string> filters) {
    // No filters select everything; otherwise a filter found anywhere in the relative name selects
    // it, so help matches cli/help.txt.
    if (filters.empty()) return true;
    return std::any_of(filters.begin(), filters.end(),
                       [&](const std::string& filter) { return relative.find(filter) != std::string_view::npos; });
}

}  // namespace

bool is_pending_command(std::string_view word) { return word == "accept" || word == "reject" || word == "review"; }

std::vector<PendingChange> find_pending(std::span<const fs::path> case_directories, const fs::path& pending_directory,
                                        std::span<const std::string> filters) {
    std::vector<PendingChange> changes;
    const auto add = [&](const fs::path& directory, const fs::path& pending, std::string relative) {
        if (!matches(relative, filters)) return;
        PendingChange change;
        change.case_directory = directory;
        change.original = directory / harness::path_from_utf8(relative);
        change.relative = std::move(relative);
        change.pending = pending;
        changes.push_back(std::move(change));
    };
    // Without a pending directory, each .new file sits beside its original in the same case
    // directory.
    if (pending_directory.empty()) {
        for (const fs::path& directory : case_directories) {
            for (const std::string& name : pending_names_below(directory)) {
                add(directory, directory / harness::path_from_utf8(name),
                    name.substr(0, name.size() - pending_suffix.size()));
            }
        }
    } else if (!case_directories.empty()) {
        for (const std::string& name : pending_names_below(pending_directory)) {
            const std::string relative = name.substr(0, name.size() - pending_suffix.size());
            // The owner is the first case directory with an entry at that name, a dangling link
            // included; when none has one, the first directory gets the new file. With C1 and C2
            // and only C2/a.txt present, a.txt.new belongs to C2.
            fs::path owner = case_directories.front();
            for (const fs::path& directory : case_directories) {
                std::error_code error;
                if (fs::exists(fs::symlink_status(directory / harness::path_from_utf8(relative), error))) {
                    owner = directory;
                    break;
                }
            }
            add(owner, pending_directory / harness::path_from_utf8(name), relative);
        }
    }
    std::sort(changes.begin(), changes.end(),
              [](const PendingChange& a, const PendingChange& b) { return a.original < b.original; });
    return changes;
}

harness::Error write_original(const PendingChange& change, std::string_view bytes, bool done) {
    const std::string shown = harness::utf8_of(change.original);
    // Resolved below the case directory: no link on the way leads the write out of it.
    auto target = harness::platform::resolve_beneath(change.case_directory, change.relative);
    if (!target) return harness::Error(shown + " " + target.error().message());
    const harness::platform::BeneathTarget& resolved = *target;
    // An existing directory or other non-regular entry is never overwritten; a missing file is
    // created.
    if (resolved.exists && !resolved.regular) return harness::Error(shown + " is not a regular file");
    if (const auto error = harness::replace_file(resolved.path, bytes)) {
        return harness::Error("cannot write " + shown + ": " + harness::render_error_plain(error));
    }
    // The pending file is removed only after the write succeeded, so a failed write leaves it for
    // another try.
    if (done) return reject_change(change);
    return harness::Error::success();
}

harness::Error accept_change(const PendingChange& change) {
    const auto bytes = harness::read_file(change.pending);
    if (!bytes) {
        return harness::Error("cannot read " + harness::utf8_of(change.pending) + ": " +
                              harness::render_error_plain(bytes.error().code()));
    }
    return write_original(change, harness::as_chars(*bytes));
}

harness::Error reject_change(const PendingChange& change) {
    std::error_code error;
    // fs::remove reports no error for a file that is already gone, so rejecting it again succeeds.
    fs::remove(change.pending, error);
    if (error) return harness::Error("cannot remove " + harness::utf8_of(change.pending) + ": " + error.message());
    return harness::Error::success();
}

int run_pending_command(std::span<const std::string> arguments, const harness::settings::Lookup& environment) {
    const std::string command = arguments.front();
    // golden_cli's own options (--cases) come after the sub-command, then its own and the filters.
    std::vector<std::string> rest = {"golden_cli"};
    rest.insert(rest.end(), arguments.begin() + 1, arguments.end());
    auto read = read_cli_options(rest, environment);
    if (!read) {
        put(stderr, "error: " + read.error().message() + "\n");
        return 2;
    }
    const CliOptions options = std::move(read).value();
    bool list = false;
    std::string color;
    std::vector<std::string> filters;
    const std::vector<std::string>& words = options.harness_arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // --list and --color belong to review alone; any other word starting with - ends the run
        // with status 2, and the remaining words are filters.
        if (word == "--list" && command == "review") {
            list = true;
        } else if (command == "review" && (word == "--color" || word.starts_with("--color="))) {
            if (word == "--color" && i + 1 == words.size()) {
                put(stderr, "error: --color needs a value: auto, always or never\n");
                return 2;
            }
            // --color= is eight characters, so --color=never gives never; the spaced form takes
            // the next word.
            color = word == "--color" ? words[++i] : word.substr(8);
            if (color != "auto" && color != "always" && color != "never") {
                put(stderr, "error: --color is \"" + color + "\"; expected auto, always or never\n");
                return 2;
            }
        } else if (word.starts_with("-")) {
            put(stderr, "error: golden_cli " + command + " does not take " + word + "\n");
            return 2;
        } else {
            filters.push_back(word);
        }
    }
    const fs::path pending_directory =
        environment(std::string(settings_prefix) + std::string(harness::golden_settings::pending_dir)).path();
    const std::vector<PendingChange> changes = find_pending(options.case_directories, pending_directory, filters);
    // An interrupt while a file is replaced leaves no temporary file, and ends the program by itself.
    harness::install_interrupt_cleanup();
    // review without --list takes over the run and its exit status.
    if (command == "review" && !list) return review_changes(changes, environment, color);

    int status = 0;
    for (const PendingChange& change : changes) {
        if (list) {
            put(stdout, harness::utf8_of(change.original) + "\n");
            continue;
        }
        // A failure is reported and the remaining changes are still tried; any failure leaves the
        // status at 101.
        const auto problem = command == "accept" ? accept_change(change) : reject_change(change);
        if (problem) {
            put(stderr, "error: " + problem.message() + "\n");
            status = 101;
            continue;
        }
        put(stderr, (command == "accept" ? "accepted " + harness::utf8_of(change.original)
                                         : "rejected " + harness::utf8_of(change.pending)) +
                        "\n");
    }
    // This is also reached under --list, so an empty listing says so on stderr while stdout stays
    // empty.
    if (changes.empty()) put(stderr, "nothing is pending\n");
    return status;
}

}  // namespace golden_cli
