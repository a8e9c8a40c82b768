/*
 * Checks a case's conditions in a fixed order: platform, then programs, then variables. It returns
 * the reason text of the first kind that fails, and that text names every failing entry of that
 * kind.
 */
#include "golden_cli/conditions.h"

#include <algorithm>

#include "platform/program_lookup.h"

namespace golden_cli {
namespace {

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& names) {
    // For {"a", "b", "c"}, i=1 adds ", " and i=2, the last, adds " and ", giving "a, b and c".
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

std::optional<std::string> unmet_condition(const Conditions& conditions, const harness::settings::Lookup& environment,
                                           std::string_view platform) {
    if (!conditions.platforms.empty() &&
        std::find(conditions.platforms.begin(), conditions.platforms.end(), platform) == conditions.platforms.end()) {
        return "requires the platform " + joined(conditions.platforms);
    }
    std::vector<std::string> missing;
    // PATH and PATHEXT come from the lookup passed in, so programs are searched for where the
    // case's commands would look.
    const std::filesystem::path path_list = environment("PATH").path();
    const std::string pathext = environment("PATHEXT").value_or(std::string());
    for (const std::string& program : conditions.programs) {
        if (!harness::platform::find_on_path(program, path_list, pathext)) missing.push_back(program);
    }
    if (!missing.empty()) return "requires " + joined(missing);
    for (const std::string& variable : conditions.variables) {
        const auto value = environment(variable);
        // A variable that is set to empty text counts as missing, the same as an unset one.
        if (!value.is_set() || (value.is_text() && value->empty())) missing.push_back(variable);
    }
    if (!missing.empty())
        return std::string(missing.size() == 1 ? "requires the variable " : "requires the variables ") +
               joined(missing);
    return std::nullopt;
}

}  // namespace golden_cli
