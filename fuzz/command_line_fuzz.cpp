// libFuzzer target for the harness command line together with every environment setting of the
// harness and of the suite. Input layout: the first two bytes choose which settings are present
// (bit i of the 16-bit little-endian word: settings_in_play[i]; bit 15 is unused); the
// rest is split at NUL bytes, the present settings taking the first pieces as their values in
// order, the remaining pieces being the argument list (program path first).
//
// Besides not crashing, every result must keep the readers' promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/case_stack.h"
#include "runner/command_line.h"
#include "runner/help_text.h"
#include "runner/run_configuration.h"
#include "tests/golden_live/suite_settings.h"

namespace {

constexpr const char* settings_in_play[] = {
    "GOLDEN_TEST_DEVELOPMENT_BUILD",
    "GOLDEN_TEST_NOCAPTURE",
    "GOLDEN_TEST_SHUFFLE",
    "GOLDEN_TEST_SHUFFLE_SEED",
    "GOLDEN_TEST_TIME_UNIT",
    "GOLDEN_TEST_TIME_INTEGRATION",
    "GOLDEN_TEST_TIME_DOCTEST",
    "GOLDEN_TEST_THREADS",
    "GOLDEN_TEST_MIN_STACK",
    "GOLDEN_TEST_BACKTRACE",
    golden_live::setting_names::bless,
    golden_live::setting_names::diff,
    golden_live::setting_names::timeout,
    golden_live::setting_names::max_output,
};
static_assert(std::size(settings_in_play) <= 15);

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto choice = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('\0', start), rest.size());
        pieces.emplace_back(rest.substr(start, end - start));
        start = end + 1;
    }

    std::map<std::string, std::string> environment;
    std::size_t next = 0;
    for (std::size_t bit = 0; bit < std::size(settings_in_play); ++bit) {
        if ((choice & (1u << bit)) == 0) continue;
        environment[settings_in_play[bit]] = next < pieces.size() ? pieces[next++] : std::string();
    }
    const std::vector<std::string> args(pieces.begin() + static_cast<std::ptrdiff_t>(next), pieces.end());

    const harness::settings::Lookup lookup = [&environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    };
    const harness::ParsedCommandLine parsed = harness::parse_command_line(args, lookup);
    const harness::Expected<harness::CommandLineRequest>& result = parsed.result;

    if (!result) {
        require(!result.error().message().empty());
        require(parsed.warnings.empty());
    } else if (const auto* options = std::get_if<harness::RunOptions>(&*result)) {
        require(parsed.warnings == (options->log_file ? std::vector<std::string>{"warning: `--logfile` is deprecated"}
                                                      : std::vector<std::string>{}));
        require(!options->worker_count || *options->worker_count > 0);
        if (options->time_limits) {
            for (const auto& budget :
                 {options->time_limits->unit, options->time_limits->integration, options->time_limits->documentation}) {
                require(budget.warn.count() >= 0 && budget.warn <= budget.critical);
            }
        }
    } else {
        const auto& help = std::get<harness::HelpRequested>(*result);
        require(help.text == harness::help_text(args.empty() ? "..." : args.front()));
        require(parsed.warnings.empty());
    }

    // The settings read when a run starts, after the default options: a worker count that is
    // positive or a message naming its setting; a case stack never below the floor; the suite's
    // settings or a message.
    const auto configuration = harness::read_run_configuration(harness::RunOptions{}, lookup);
    if (configuration) {
        require(configuration->worker_count > 0);
        require(configuration->case_stack_size >= harness::least_case_stack_size);
    } else {
        require(configuration.error().message().find("GOLDEN_TEST_THREADS") != std::string::npos);
    }
    const auto suite = golden_live::read_suite_settings(lookup);
    if (suite) {
        require(suite->max_output > 0);
        require(!suite->timeout || suite->timeout->count() > 0);
    } else {
        require(suite.error().message().rfind("the setting GOLDEN_LIVE_", 0) == 0);
    }

    // The same input gives the same answer.
    const harness::ParsedCommandLine again_parsed = harness::parse_command_line(args, lookup);
    const harness::Expected<harness::CommandLineRequest>& again = again_parsed.result;
    require(again.has_value() == result.has_value());
    require(again_parsed.warnings == parsed.warnings);
    if (result) {
        require(again->index() == result->index());
    } else {
        require(again.error().message() == result.error().message());
        require(again.error().code() == result.error().code());
    }
    return 0;
}
