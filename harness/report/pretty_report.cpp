#include "harness/report/pretty_report.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "harness/report/benchmark_summary.h"
#include "harness/text.h"

namespace harness {
namespace console_report {
namespace {

constexpr int long_running_limit_seconds = 60;

std::string_view mode_annotation(const TestCase& test_case) {
    if (test_case.ignore) return {};
    if (test_case.expected_failure.mode != ShouldFail::No) return "should panic";
    if (test_case.compile_fail) return "compile fail";
    if (test_case.build_only) return "compile";
    return {};
}

}  // namespace

double seconds(Duration duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanos = duration - whole;
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

std::string case_time_text(Duration duration) { return fixed_decimals(seconds(duration), 3) + "s"; }

std::string suite_time_text(Duration duration) { return fixed_decimals(seconds(duration), 2) + "s"; }

std::error_code write_run_header(ConsoleOutput& output, std::size_t count,
                                 std::optional<std::uint64_t> seed) {
    std::string text = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) text += " (shuffle seed: " + std::to_string(*seed) + ")";
    text += '\n';
    return put_plain(output, text);
}

std::error_code write_case_head(ConsoleOutput& output, const TestCase& test_case,
                                std::size_t alignment_width) {
    std::string text = "test ";
    text += test_case.name;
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

std::error_code write_long_running_warning(ConsoleOutput& output, const TestCase& test_case) {
    std::string text = "test ";
    text += test_case.name;
    text += " has been running for over " + std::to_string(long_running_limit_seconds) + " seconds\n";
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
        if (entry.output.empty()) continue;
        if (first_block) {
            if (auto error = put_plain(output, "\n")) return error;
            first_block = false;
        }
        const std::string heading = "---- " + std::string(entry.test_case.name) + " stdout ----\n";
        if (auto error = put_plain(output, heading)) return error;
        const std::string_view text(entry.output);
        if (auto error = is_valid_utf8(text) ? put_plain(output, text) : put_plain(output, utf8_lossy(text))) {
            return error;
        }
        if (auto error = put_plain(output, "\n")) return error;
    }

    if (auto error = put_plain(output, header)) return error;
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const CaseOutput& entry : entries) names.push_back(entry.test_case.name);
    std::stable_sort(names.begin(), names.end());
    for (const std::string_view name : names) {
        std::string line = "    ";
        line += name;
        line += '\n';
        if (auto error = put_plain(output, line)) return error;
    }
    return {};
}

std::error_code write_summary(ConsoleOutput& output, bool use_colour, const RunTally& tally) {
    if (auto error = put_plain(output, "\ntest result: ")) return error;
    const bool success = tally.failed == 0;
    if (auto error = put_coloured(output, use_colour, success ? "ok" : "FAILED",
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

namespace {

std::string count_part(std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += 's';
    return text;
}

}  // namespace

std::error_code PrettyReport::on_discovery_started() { return {}; }

std::error_code PrettyReport::on_case_discovered(const TestCase& test_case,
                                                 std::string_view kind_word) {
    return console_report::write_listing_line(output_, test_case, kind_word);
}

std::error_code PrettyReport::on_discovery_completed(const DiscoveryCounts& counts) {
    if (counts.tests != 0 || counts.benchmarks != 0) {
        if (auto error = put_plain(output_, "\n")) return error;
    }
    return put_plain(output_, count_part(counts.tests, "test") + ", " +
                                  count_part(counts.benchmarks, "benchmark") + "\n");
}

std::error_code PrettyReport::on_suite_started(std::size_t count, std::optional<std::uint64_t> seed) {
    return console_report::write_run_header(output_, count, seed);
}

std::error_code PrettyReport::on_case_started(const TestCase& test_case) {
    if (settings_.multi_worker) return {};
    return console_report::write_case_head(output_, test_case, settings_.alignment_width);
}

std::error_code PrettyReport::on_case_timeout(const TestCase& test_case) {
    return console_report::write_long_running_warning(output_, test_case);
}

std::error_code PrettyReport::on_case_finished(const TestCase& test_case, const CaseOutcome& outcome,
                                               std::optional<Duration> exec_time, std::string_view,
                                               const RunTally&) {
    if (settings_.multi_worker) {
        if (auto error = console_report::write_case_head(output_, test_case, settings_.alignment_width)) {
            return error;
        }
    }

    const bool colour_on = settings_.use_colour;
    std::error_code error;
    switch (outcome.kind) {
        case OutcomeKind::Ok:
            error = put_coloured(output_, colour_on, "ok", colour::green);
            break;
        case OutcomeKind::Failed:
        case OutcomeKind::FailedWithMessage:
            error = put_coloured(output_, colour_on, "FAILED", colour::red);
            break;
        case OutcomeKind::Ignored:
            if (test_case.ignore_message) {
                error = put_coloured(output_, colour_on, "ignored, " + std::string(*test_case.ignore_message),
                                     colour::yellow);
            } else {
                error = put_coloured(output_, colour_on, "ignored", colour::yellow);
            }
            break;
        case OutcomeKind::Measured:
            error = put_coloured(output_, colour_on, "bench", colour::cyan);
            if (!error) error = put_plain(output_, ": " + benchmark_summary(outcome.summary));
            break;
        case OutcomeKind::TimeLimitExceeded:
            error = put_coloured(output_, colour_on, "FAILED (time limit exceeded)", colour::red);
            break;
    }
    if (error) return error;

    if (settings_.time_limits && exec_time) {
        const std::string suffix = " <" + console_report::case_time_text(*exec_time) + ">";
        const TimeBudget budget = settings_.time_limits->budget(test_case.kind);
        if (colour_on && *exec_time >= budget.critical) {
            error = put_coloured(output_, colour_on, suffix, colour::red);
        } else if (colour_on && *exec_time >= budget.warn) {
            error = put_coloured(output_, colour_on, suffix, colour::yellow);
        } else {
            error = put_plain(output_, suffix);
        }
        if (error) return error;
    }
    return put_plain(output_, "\n");
}

Expected<bool> PrettyReport::on_suite_finished(const RunTally& tally) {
    if (tally.show_output) {
        if (auto error = console_report::write_output_section(output_, "successes", tally.successes)) {
            return error;
        }
    }
    if (tally.failed != 0) {
        if (!tally.failures.empty()) {
            if (auto error = console_report::write_output_section(output_, "failures", tally.failures)) {
                return error;
            }
        }
        if (!tally.time_limit_failures.empty()) {
            if (auto error = console_report::write_output_section(
                    output_, "failures (time limit exceeded)", tally.time_limit_failures)) {
                return error;
            }
        }
    }
    if (auto error = console_report::write_summary(output_, settings_.use_colour, tally)) return error;
    return tally.failed == 0;
}

}  // namespace harness
