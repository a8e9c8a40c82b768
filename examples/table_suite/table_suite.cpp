// A suite whose cases are made at run time, one per row of a data file (data/expr.table, or the
// file TABLE_SUITE_DATA names): each row gives a name, the arguments of expr and what it must
// print. The cases are harness::CaseList cases; each carries its row's file, line and column, so a
// failing row is reported there (data/expr.table:6:24) and listed there in the JSON report.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/case_list.h"
#include "harness/checks.h"
#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/harness.h"
#include "harness/path_text.h"
#include "harness/process.h"
#include "harness/setting_value.h"
#include "harness/settings.h"
#include "harness/text.h"

namespace {

// The prefix of every setting of this suite: TABLE_SUITE_DATA, TABLE_SUITE_THREADS, ...
constexpr std::string_view settings_prefix = "TABLE_SUITE_";

// One row of the table, as written.
struct Row {
    std::string name;
    std::vector<std::string> arguments;
    std::string expected;
    std::uint32_t line = 0;
    std::uint32_t expected_column = 0;  // where the expected value starts, counted from 1
};

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        found.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return found;
}

// Runs expr with the row's arguments, without a shell, and checks what it printed. expr ends with
// 0, or 1 for a null or zero result; 2 and 3 are its errors.
void run_row(const Row& row) {
    harness::Command command;
    command.program = harness::path_from_utf8(EXPR_PROGRAM);
    command.arguments = {"expr"};
    command.arguments.insert(command.arguments.end(), row.arguments.begin(), row.arguments.end());
    command.environment = {{"LC_ALL", "C"}};
    command.time_limit = std::chrono::seconds(10);
    const std::string what = "`" + harness::command_text(command.arguments) + "`";
    const auto run = harness::expect(harness::run_command(command), "cannot run " + what);
    harness::check(!run.timed_out, what + " did not finish within 10 s");
    harness::check(run.status == harness::ExitStatus::exited(0) || run.status == harness::ExitStatus::exited(1),
                   what + " " + run.status.text() + ": " + harness::utf8_lossy(run.stderr_bytes));
    harness::check_eq(std::string(harness::as_chars(run.stdout_bytes)), row.expected + "\n",
                      "the standard output of " + what);
}

// A case for every row of `text`; a row that cannot be read is a case that fails at its line
// with the reason, so that one bad row never hides the others.
void add_rows(harness::CaseList& cases, std::string_view text, const std::string& display_path) {
    std::set<std::string> names;
    std::uint32_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        ++line;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view content = text.substr(at, end - at);
        at = end + 1;
        if (trimmed(content).empty() || trimmed(content).starts_with('#')) continue;

        harness::CaseDescription description;
        description.source_path = display_path;
        description.line = line;
        description.column = 1;
        const std::size_t first_bar = content.find('|');
        const std::size_t second_bar =
            first_bar == std::string_view::npos ? first_bar : content.find('|', first_bar + 1);
        std::string problem;
        Row row;
        if (second_bar == std::string_view::npos || content.find('|', second_bar + 1) != std::string_view::npos) {
            problem = "a row is three fields separated by |: name | arguments | expected output";
        } else {
            row.name = std::string(trimmed(content.substr(0, first_bar)));
            row.arguments = words(content.substr(first_bar + 1, second_bar - first_bar - 1));
            const std::string_view expected_field = content.substr(second_bar + 1);
            row.expected = std::string(trimmed(expected_field));
            row.line = line;
            const std::size_t offset = expected_field.find_first_not_of(" \t");
            row.expected_column =
                static_cast<std::uint32_t>(second_bar + 2 + (offset == std::string_view::npos ? 0 : offset));
            if (row.name.empty() || row.name.find_first_of(" \t") != std::string::npos) {
                problem = "the case's name is one word";
            } else if (!names.insert(row.name).second) {
                problem = "the name " + harness::quoted_text(row.name) + " is an earlier row's";
            }
        }
        if (!problem.empty()) {
            description.name = "line_" + std::to_string(line);
            cases.add(std::move(description), [problem] { harness::fail(problem); });
            continue;
        }
        description.name = row.name;
        description.column = row.expected_column;  // where a mismatch is: the expected value
        cases.add(std::move(description), [row] { run_row(row); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The table is read before the harness reads its command line: the rows are the registry.
    const harness::SettingValue setting =
        harness::settings::process_environment()(std::string(settings_prefix) + "DATA");
    std::filesystem::path table = harness::path_from_utf8(SUITE_SOURCE_DIR "/data/expr.table");
    std::string display_path = "data/expr.table";
    if (!setting.path().empty()) {
        table = setting.path();
        display_path = harness::utf8_of(table);
    }
    const auto text = harness::read_file(table);
    if (!text) {
        std::fprintf(stderr, "error: cannot read the table %s: %s\n", harness::quoted_path(table).c_str(),
                     harness::render_error_plain(harness::as_os_error(text.error().code())).c_str());
        return 101;
    }

    static harness::CaseList cases;  // lives while the registry is used, until the process ends
    add_rows(cases, harness::as_chars(*text), display_path);
    harness::SuiteHooks own;
    own.settings_prefix = std::string(settings_prefix);
    harness::run_harness(cases.cases(), argc, argv, own);
    return 0;
}
