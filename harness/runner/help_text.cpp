/*
 * Builds the help text: a usage line, one row per visible option of the option table, then fixed
 * prose about filters and case markers. Each row pads the option column to 24 characters, counting
 * UTF-8 characters, then appends the description refilled by fill_description, whose continuation
 * lines are indented to that same column. The settings prefix given to help_text reaches every
 * row, where it replaces the default prefix inside descriptions.
 */
#include "runner/help_text.h"

#include <vector>

#include "harness/text.h"

namespace harness {
namespace {

// Both widths count characters as char_count does; the option column includes the four leading
// spaces of every row.
constexpr std::size_t option_column_width = 24;
constexpr std::size_t description_width = 54;

// Appended after the last option row. help_text ends that row with one line break, so the two
// breaks here leave two blank lines before the prose, which ends by introducing case_markers.
constexpr std::string_view after_options =
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n";

// How a suite written with this harness marks its cases (see harness/test_case.h).
constexpr std::string_view case_markers =
    "    body = TestFn{name}   - A test: a function that takes no arguments,\n"
    "                            BodyResult name(); the case passes by returning.\n"
    "    body = BenchFn{name}  - A benchmark: a function that takes one argument,\n"
    "                            BodyResult name(harness::Bencher&).\n"
    "    expected_failure = {ShouldFail::Yes}\n"
    "                          - The case passes only if its body fails. With\n"
    "                            {ShouldFail::YesWithText, \"text\"} the failure\n"
    "                            text must also contain \"text\".\n"
    "    ignore = true         - The case is skipped in normal runs; --ignored or\n"
    "                            --include-ignored runs it. ignore_message may\n"
    "                            say why.\n";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Characters, not bytes: continuation bytes of UTF-8 do not count.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é" is two bytes and
        // counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_space(line[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !is_space(line[pos])) ++pos;
        if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    return words;
}

}  // namespace

std::string fill_description(std::string_view description) {
    std::vector<std::string> lines;
    std::string_view rest = trim(description);
    // Each source line is filled on its own, so a line break in the description always starts a
    // new output line. Words are rejoined with single spaces, so indentation inside a source line
    // is not kept.
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view source_line = rest.substr(0, end);
        std::string current;
        std::size_t current_width = 0;
        for (std::string_view word : split_words(source_line)) {
            const std::size_t word_width = char_count(word);
            // Wraps before a word that would pass 54 columns: with 50 used, a 4-character word
            // needs 50 + 1 + 4 = 55 and starts a new line. A word on an empty line is placed
            // whatever its width.
            if (!current.empty() && current_width + 1 + word_width > description_width) {
                lines.push_back(std::move(current));
                current.clear();
                current_width = 0;
            }
            if (!current.empty()) {
                current += ' ';
                ++current_width;
            }
            current += word;
            current_width += word_width;
        }
        if (!current.empty()) lines.push_back(std::move(current));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    // Continuation lines begin at column 24, under the first description line that help_row places
    // there.
    const std::string separator = "\n" + std::string(option_column_width, ' ');
    std::string filled;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) filled += separator;
        filled += lines[i];
    }
    return filled;
}

std::string help_row(const OptionRow& option, std::string_view settings_prefix) {
    std::string row = "    ";
    // Example: -h --help gives "    -h, --help " (15 characters), padded to 24. -Z with
    // placeholder unstable-options gives 23 characters and one space of padding.
    if (option.short_name != '\0') {
        row += '-';
        row += option.short_name;
        row += option.long_name.empty() ? " " : ", ";
    } else {
        // Four spaces stand in for "-x, " so that long names line up whether or not a short name
        // exists.
        row += "    ";
    }
    if (!option.long_name.empty()) {
        row += "--";
        row += option.long_name;
        row += ' ';
    }
    row += option.placeholder;

    const std::size_t width = char_count(row);
    // --color with its placeholder reaches 33 characters, so its description starts on the next
    // line after 24 spaces.
    if (width < option_column_width) {
        row.append(option_column_width - width, ' ');
    } else {
        row += '\n';
        row.append(option_column_width, ' ');
    }
    row += fill_description(settings_prefix == settings::default_prefix
                                ? std::string(option.description)
                                : replace_all(option.description, settings::default_prefix, settings_prefix));
    return row;
}

std::string help_text(std::string_view program_path, std::string_view settings_prefix) {
    std::string text = "Usage: ";
    text += program_path;
    text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    bool first = true;
    for (const OptionRow& option : option_table()) {
        // Hidden rows, such as the nocapture alias, and rows that are not options are skipped.
        // Rows are separated by single line breaks, with none after the last until the one added
        // below.
        if (option.hidden || !option.is_option()) continue;
        if (!first) text += '\n';
        first = false;
        text += help_row(option, settings_prefix);
    }
    text += '\n';
    text += after_options;
    text += case_markers;
    text += '\n';
    return text;
}

}  // namespace harness
