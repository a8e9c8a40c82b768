#include "golden_cli/placeholders.h"

#include <algorithm>
#include <system_error>

#include "harness/path_text.h"

namespace golden_cli {
namespace {

// The UTF-8 texts under which a program may print `path`.
std::vector<std::string> spellings_of(const std::filesystem::path& path) {
    std::vector<std::string> texts = {harness::utf8_of(path)};
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) texts.push_back(harness::utf8_of(resolved));
    const std::size_t given = texts.size();
    for (std::size_t i = 0; i < given; ++i) {
        const std::u8string generic = harness::path_from_utf8(texts[i]).generic_u8string();
        texts.emplace_back(generic.begin(), generic.end());
    }
    return texts;
}

}  // namespace

Placeholders::Placeholders(const PlaceholderValues& values, const RedactionSet& suite) {
    std::vector<std::pair<std::filesystem::path, std::string_view>> named = {{values.home, home_placeholder},
                                                                             {values.cases, cases_placeholder}};
    if (values.program) named.emplace_back(*values.program, program_placeholder);
    std::vector<std::string> known;
    for (const auto& [path, placeholder] : named) {
        substitutions_.emplace_back(harness::utf8_of(path), placeholder);
        for (std::string& spelling : spellings_of(path)) {
            if (spelling.empty() || std::find(known.begin(), known.end(), spelling) != known.end()) continue;
            redactions_.add_value(placeholder, spelling);
            known.push_back(std::move(spelling));
        }
    }
    redactions_.extend(suite);
}

std::string Placeholders::substitute(std::string_view text) const {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find("%{", at);
        if (start == std::string_view::npos) break;
        result.append(text.substr(at, start - at));
        const auto match = std::find_if(substitutions_.begin(), substitutions_.end(), [&](const auto& entry) {
            return text.substr(start).starts_with(entry.second);
        });
        if (match == substitutions_.end()) {
            result.append("%{");
            at = start + 2;
        } else {
            result.append(match->first);
            at = start + match->second.size();
        }
    }
    result.append(text.substr(std::min(at, text.size())));
    return result;
}

}  // namespace golden_cli
