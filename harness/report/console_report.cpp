/*
 * Builds each console report piece as one string and writes it through put_plain, except the
 * ok/FAILED word of the summary, which goes through put_coloured. Every function returns the first
 * error code a write gives and stops there, so a failed write can leave a line half written. The
 * case head ends with " ... " and no line break, so whatever is written after it completes the
 * line. Output sections print each captured block, then repeat the header and list every entry's
 * name in sorted order.
 */
#include "harness/report/console_report.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "harness/report/time_text.h"
#include "harness/text.h"

namespace harness {
namespace console_report {
namespace {

// The first matching flag wins. An ignored case gets no annotation whatever its other flags, and a
// should-panic case is labelled so even when it is also compile-fail or build-only.
std::string_view mode_annotation(const TestCase& test_case) {
    if (test_case.ignore) return {};
    if (test_case.expected_failure.mode != ShouldFail::No) return "should panic";
    if (test_case.compile_fail) return "compile fail";
    if (test_case.build_only) return "compile";
    return {};
}

}  // namespace

std::error_code write_run_header(ConsoleOutput& output, std::size_t count,
                                 std::optional<std::uint64_t> seed) {
    // A count of 1 gives "running 1 test"; a count of 0 or 3 takes the plural, for example
    // "running 3 tests".
    std::string text = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) text += " (shuffle seed: " + std::to_string(*seed) + ")";
    text += '\n';
    return put_plain(output, text);
}

std::error_code write_case_head(ConsoleOutput& output, const TestCase& test_case,
                                std::size_t alignment_width) {
    std::string text = "test ";
    text += test_case.name;
    // Padding only lengthens and counts bytes, not characters. A 5-byte name with alignment_width
    // 8 gets 3 spaces, while a name at or over the width is left as it is.
    if (test_case.pad_name && test_case.name.size() < alignment_width) {
        text.append(alignment_width - test_case.name.size(), ' ');
    }
    const std::string_view annotation = mode_annotation(test_case);
    if (!annotation.empty()) {
        text += " - ";
        text += annotation;
    }
    text += " ... ";
    return put_plain(output, text);
}

std::error_code write_long_running_warning(ConsoleOutput& output, const TestCase& test_case,
                                           Duration after) {
    std::string text = "test ";
    text += test_case.name;
    // duration_cast truncates toward zero, so 59.9 seconds prints as 59.
    text += " has been running for over " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(after).count()) + " seconds\n";
    return put_plain(output, text);
}

std::error_code write_output_section(ConsoleOutput& output, std::string_view label,
                                     const std::vector<CaseOutput>& entries) {
    const std::string header = "\n" + std::string(label) + ":\n";
    if (auto error = put_plain(output, header)) return error;

    // Each block is written as it stands, without a copy when the output is valid UTF-8: a
    // captured output can run to hundreds of megabytes.
    bool first_block = true;
    for (const CaseOutput& entry : entries) {
        // An entry with neither output nor a note prints no block, but its name still appears in
        // the sorted list written afterwards.
        if (entry.output.empty() && !entry.note) continue;
        // The blank line before the blocks is written only when at least one block is printed, so
        // a section with nothing to show goes straight from header to header.
        if (first_block) {
            if (auto error = put_plain(output, "\n")) return error;
            first_block = false;
        }
        const std::string heading = "---- " + std::string(entry.test_case.name) + " stdout ----\n";
        if (auto error = put_plain(output, heading)) return error;
        const std::string_view text(entry.output);
        // Valid text is written straight from the view; only invalid bytes cost a lossy copy.
        if (auto error = is_valid_utf8(text) ? put_plain(output, text) : put_plain(output, utf8_lossy(text))) {
            return error;
        }
        if (entry.note) {
            const std::string note = "note: " + *entry.note;
            if (auto error = is_valid_utf8(note) ? put_plain(output, note) : put_plain(output, utf8_lossy(note))) {
                return error;
            }
        }
        // Closes each block. When the captured output already ends with a line break, this leaves
        // a blank line between blocks.
        if (auto error = put_plain(output, "\n")) return error;
    }

    if (auto error = put_plain(output, header)) return error;
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const CaseOutput& entry : entries) names.push_back(entry.test_case.name);
    // The names are compared bytewise as string_views, so "B" sorts before "a", and stable_sort
    // keeps duplicate names in list order.
    std::stable_sort(names.begin(), names.end());
    for (const std::string_view name : names) {
        std::string line = "    ";
        line += name;
        line += '\n';
        if (auto error = put_plain(output, line)) return error;
    }
    return {};
}

std::error_code write_summary(ConsoleOutput& output, const RunTally& tally) {
    if (auto error = put_plain(output, "\ntest result: ")) return error;
    const bool success = tally.succeeded();
    if (auto error = put_coloured(output, success ? "ok" : "FAILED",
                                  success ? colour::green : colour::red)) {
        return error;
    }
    std::string counts = ". " + std::to_string(tally.passed) + " passed; " +
                         std::to_string(tally.failed) + " failed; " +
                         std::to_string(tally.ignored) + " ignored; " +
                         std::to_string(tally.measured) + " measured; " +
                         std::to_string(tally.filtered_out) + " filtered out";
    if (auto error = put_plain(output, counts)) return error;
    if (tally.exec_time) {
        if (auto error = put_plain(output, "; finished in " + suite_time_text(*tally.exec_time))) {
            return error;
        }
    }
    return put_plain(output, "\n\n");
}

std::error_code write_listing_line(ConsoleOutput& output, const TestCase& test_case,
                                   std::string_view kind_word) {
    std::string line(test_case.name);
    line += ": ";
    line += kind_word;
    line += '\n';
    return put_plain(output, line);
}

}  // namespace console_report

}  // namespace harness
