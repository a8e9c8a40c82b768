/*
 * Builds each console text as one string and hands it to the output, mostly with put_plain; only
 * the ok or FAILED word of the summary goes through put_coloured. The functions share no state,
 * and the reports call them in the order of the events they write. mode_annotation picks the
 * suffix of a case head from the case's flags.
 */
#include "runner/report/console_report.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "harness/text.h"
#include "runner/report/time_text.h"

namespace harness {
namespace console_report {
namespace {

std::string_view mode_annotation(const TestCase& test_case) {
    // An ignored case gets no annotation whatever its other flags; otherwise the first matching
    // check wins, so a should-panic case that is also compile-fail is annotated only as should
    // panic.
    if (test_case.ignore) return {};
    if (test_case.expected_failure.mode != ShouldFail::No) return "should panic";
    if (test_case.compile_fail) return "compile fail";
    if (test_case.build_only) return "compile";
    return {};
}

}  // namespace

void write_run_header(ReportOutput& output, std::size_t count, std::optional<std::uint64_t> seed) {
    std::string text = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) text += " (shuffle seed: " + std::to_string(*seed) + ")";
    text += '\n';
    output.put_plain(text);
}

void write_case_head(ReportOutput& output, const TestCase& test_case, std::size_t alignment_width) {
    std::string text = "test ";
    text += test_case.name;
    // Names at or over the width, and cases that don't pad, are left as they are: width 10 and
    // name "ab" add eight spaces.
    if (test_case.pad_name && test_case.name.size() < alignment_width) {
        text.append(alignment_width - test_case.name.size(), ' ');
    }
    const std::string_view annotation = mode_annotation(test_case);
    if (!annotation.empty()) {
        text += " - ";
        text += annotation;
    }
    text += " ... ";
    output.put_plain(text);
}

void write_long_running_warning(ReportOutput& output, const TestCase& test_case, Duration after) {
    std::string text = "test ";
    text += test_case.name;
    // duration_cast truncates toward zero, so 61.9 seconds prints as 61.
    text += " has been running for over " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(after).count()) + " seconds\n";
    output.put_plain(text);
}

void write_output_section(ReportOutput& output, std::string_view label, const std::vector<CaseOutput>& entries) {
    const std::string header = "\n" + std::string(label) + ":\n";
    output.put_plain(header);

    // Each block is written as it stands, without a copy when the output is valid UTF-8: a
    // captured output can run to hundreds of megabytes.
    const auto put_text = [&output](std::string_view text) {
        if (is_valid_utf8(text)) {
            output.put_plain(text);
        } else {
            // Text that is not valid UTF-8 is written as its lossy decoding rather than as the raw
            // bytes.
            output.put_plain(utf8_lossy(text));
        }
    };
    // The blank line before the blocks is written once, and only if some entry has output or a
    // note.
    bool first_block = true;
    for (const CaseOutput& entry : entries) {
        // An entry with neither output nor a note gets no block, but its name still appears in the
        // list below.
        if (entry.output.empty() && !entry.note) continue;
        if (first_block) {
            output.put_plain("\n");
            first_block = false;
        }
        output.put_plain("---- " + std::string(entry.test_case.name) + " stdout ----\n");
        put_text(entry.output);
        if (entry.note) put_text("note: " + *entry.note);
        output.put_plain("\n");
    }

    output.put_plain(header);
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const CaseOutput& entry : entries) names.push_back(entry.test_case.name);
    // Views compare by bytes, so "Zeta" sorts before "alpha"; stable_sort keeps equal names in
    // list order.
    std::stable_sort(names.begin(), names.end());
    for (const std::string_view name : names) {
        std::string line = "    ";
        line += name;
        line += '\n';
        output.put_plain(line);
    }
}

void write_summary(ReportOutput& output, const RunTally& tally) {
    output.put_plain("\ntest result: ");
    const bool success = tally.succeeded();
    output.put_coloured(success ? "ok" : "FAILED", success ? colour::green : colour::red);
    output.put_plain(". " + std::to_string(tally.passed) + " passed; " + std::to_string(tally.failed) + " failed; " +
                     std::to_string(tally.ignored) + " ignored; " + std::to_string(tally.measured) + " measured; " +
                     std::to_string(tally.filtered_out) + " filtered out");
    // The time is left out when the tally has none.
    if (tally.exec_time) output.put_plain("; finished in " + suite_time_text(*tally.exec_time));
    output.put_plain("\n\n");
}

void write_listing_line(ReportOutput& output, const TestCase& test_case, std::string_view kind_word) {
    std::string line(test_case.name);
    line += ": ";
    line += kind_word;
    line += '\n';
    output.put_plain(line);
}

}  // namespace console_report

}  // namespace harness
