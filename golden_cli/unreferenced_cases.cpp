/*
 * Decides which files under the case directories count for the suite's unreferenced check, and
 * records those a transcript reaches. watch_unreferenced sets the check's scope with
 * could_be_referenced and wraps the prepare hook to apply --unreferenced. note_named_case_files is
 * then called for each loaded transcript to mark its input, output and fixture trees and every
 * `%{cases}/` path its text names.
 */
#include "golden_cli/unreferenced_cases.h"

#include <algorithm>
#include <string_view>

#include "golden_cli/case_files.h"
#include "golden_cli/transcript.h"
#include "harness/path_text.h"

namespace golden_cli {

bool could_be_referenced(const std::filesystem::path& file) {
    const std::filesystem::path extension = file.extension();
    return extension != ".transcript" && extension != ".md" && file.filename() != config_file_name;
}

void note_named_case_files(harness::GoldenSuite& suite, const LoadedTranscript& transcript) {
    suite.note_referenced_tree(input_directory(transcript.file.file));
    suite.note_referenced_tree(output_directory(transcript.file.file));
    if (const auto& fixtures = transcript.config.fixtures) suite.note_referenced_tree(*fixtures);
    constexpr std::string_view marker = "%{cases}/";
    constexpr std::string_view ends = " \t\r\n'\"`;|&<>()$";
    const std::string_view text = transcript.bytes;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at)) {
        at += marker.size();
        // The path runs to the first character of `ends` or to the end of the text: `cat
        // %{cases}/a/b.txt|wc` gives `a/b.txt`.
        const std::string_view path = text.substr(at, std::min(text.find_first_of(ends, at), text.size()) - at);
        // A marker followed directly by a terminator names nothing and is skipped.
        if (path.empty()) continue;
        const std::filesystem::path named = transcript.file.file.parent_path() / harness::path_from_utf8(path);
        suite.note_referenced(named);
        suite.note_referenced_tree(named);
    }
}

void watch_unreferenced(harness::GoldenSuite& suite, const CliOptions& options, harness::SuiteHooks& own) {
    suite.set_reference_scope({options.case_directories, could_be_referenced});
    if (!options.unreferenced) return;
    // `suite` is captured by reference, so it must outlive `own`; the earlier prepare hook is
    // moved in and still runs, after the option's mode is installed into the suite's current
    // settings.
    own.prepare = [&suite, mode = *options.unreferenced,
                   then = std::move(own.prepare)](const harness::settings::Lookup& lookup) {
        harness::GoldenSettings settings = suite.settings();
        settings.unreferenced = mode;
        suite.install(settings);
        return then ? then(lookup) : harness::Error::success();
    };
}

}  // namespace golden_cli
