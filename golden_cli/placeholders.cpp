/*
 * Builds, for one case, the mapping between placeholders and their values in both directions. The
 * constructor records each path's given text for substitute(), and adds every spelling of each
 * path to a RedactionSet, then the exe-name entries, then the suite's redactions, so the paths
 * come first. normalise() may drop CRs before LFs, applies the redactions, then may turn
 * backslashes that follow a path placeholder into slashes. substitute() and substitute_exe() go
 * the other way, for the text a command is given.
 */
#include "golden_cli/placeholders.h"

#include <algorithm>
#include <system_error>

#include "harness/path_text.h"
#include "platform/system_conventions.h"

namespace golden_cli {
namespace {

// The UTF-8 texts under which a program may print `path`.
std::vector<std::string> spellings_of(const std::filesystem::path& path) {
    // At most four spellings: the path as given, its weakly canonical form when that resolves
    // without error, and the generic form of each; repeats are dropped by the caller.
    std::vector<std::string> texts = {harness::utf8_of(path)};
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) texts.push_back(harness::utf8_of(resolved));
    // The count is fixed before the loop, so the generic forms pushed inside it are not themselves
    // revisited.
    const std::size_t given = texts.size();
    for (std::size_t i = 0; i < given; ++i) {
        const std::u8string generic = harness::path_from_utf8(texts[i]).generic_u8string();
        texts.emplace_back(generic.begin(), generic.end());
    }
    return texts;
}

// The program's file name without a last .exe (in any case), else as it is.
std::string program_name(const std::filesystem::path& program) {
    std::string name = harness::utf8_of(program.filename());
    constexpr std::string_view suffix = ".exe";
    // Only the name's byte is lowercased for the comparison, so `tool.EXE` gives `tool`; a name
    // that is just `.exe` is kept, since the name must be longer than the suffix.
    if (name.size() > suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                   [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); })) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

std::string without_carriage_returns(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Only a CR directly before an LF is dropped: `a\r\nb` becomes `a\nb`, while a lone CR
        // stays.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        result += text[at];
    }
    return result;
}

bool ends_a_path(char c) {
    return c == ' ' || c == '\'' || c == '"' || c == '`' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Each `\` of the rest of a path that starts with a path placeholder, made `/`.
void forward_separators(std::string& text) {
    for (const std::string_view placeholder : {home_placeholder, cases_placeholder, program_placeholder}) {
        std::size_t at = 0;
        while ((at = text.find(placeholder, at)) != std::string::npos) {
            at += placeholder.size();
            // Only a path whose first byte after the placeholder is a backslash is rewritten;
            // `%{home}/x\y` is left as it is.
            if (at >= text.size() || text[at] != '\\') continue;
            for (; at < text.size() && !ends_a_path(text[at]); ++at) {
                if (text[at] == '\\') text[at] = '/';
            }
        }
    }
}

}  // namespace

Placeholders::Placeholders(const PlaceholderValues& values, const RedactionSet& suite,
                           const Normalisation& normalisation)
    : normalisation_(normalisation) {
    std::vector<std::pair<std::filesystem::path, std::string_view>> named = {{values.home, home_placeholder},
                                                                             {values.cases, cases_placeholder}};
    if (values.program) named.emplace_back(*values.program, program_placeholder);
    std::vector<std::string> known;
    for (const auto& [path, placeholder] : named) {
        // substitute() uses only the path as given, not its other spellings.
        substitutions_.emplace_back(harness::utf8_of(path), placeholder);
        for (std::string& spelling : spellings_of(path)) {
            // `known` spans all placeholders, so a spelling shared by home and cases stays with
            // home, which is added first.
            if (spelling.empty() || std::find(known.begin(), known.end(), spelling) != known.end()) continue;
            redactions_.add_value(placeholder, spelling);
            known.push_back(std::move(spelling));
        }
    }
    if (normalisation.exe && values.program) {
        substitutions_.emplace_back(std::string(harness::platform::executable_suffix()), exe_placeholder);
        const std::string name = program_name(*values.program);
        const std::string written = name + std::string(exe_placeholder);
        // For a program `tool.exe`, each of `tool.exe`, `tool.EXE`, `tool.Exe` and `tool` becomes
        // `tool%{exe}`; where two start at the same place the longer match wins, so `tool.exe` is
        // taken whole rather than `tool`.
        for (const std::string_view suffix : {".exe", ".EXE", ".Exe", ""})
            redactions_.add_value(written, name + std::string(suffix));
    }
    // The suite's entries come last, so where a suite pattern and a path match equally long at the
    // same place, the path wins the tie.
    redactions_.extend(suite);
}

std::string Placeholders::substitute_exe(std::string_view script) const {
    std::string result(script);
    if (!normalisation_.exe) return result;
    const std::string suffix(harness::platform::executable_suffix());
    // Stepping past the inserted suffix keeps it from being searched again; with an empty suffix
    // the search resumes at the same place, which now holds the following text.
    for (std::size_t at = 0; (at = result.find(exe_placeholder, at)) != std::string::npos; at += suffix.size()) {
        result.replace(at, exe_placeholder.size(), suffix);
    }
    return result;
}

std::string Placeholders::normalise(std::string_view output) const {
    std::string text =
        normalisation_.crlf ? redactions_.apply(without_carriage_returns(output)) : redactions_.apply(output);
    // The separator step runs after the redactions, because it looks for the placeholders they
    // wrote.
    if (normalisation_.separators) forward_separators(text);
    return text;
}

std::string Placeholders::substitute(std::string_view text) const {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find("%{", at);
        if (start == std::string_view::npos) break;
        result.append(text.substr(at, start - at));
        // The first entry whose placeholder starts here wins. An unknown `%{` is copied and the
        // scan resumes just after it, so the rest of that text is kept verbatim.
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
