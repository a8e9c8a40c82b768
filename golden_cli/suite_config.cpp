#include "golden_cli/suite_config.h"

#include <algorithm>
#include <functional>
#include <system_error>
#include <utility>

#include <toml++/toml.h>

#include "golden_cli/transcript.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/text.h"

namespace golden_cli {
namespace {

// What a key's reader gets besides its value: its dotted name and where relative paths start.
struct KeyContext {
    // The key's full dotted name, such as "env.set" or "redact.env.TOKEN", used in wrong_type
    // messages.
    std::string_view name;
    // A reference: the context must not outlive the path it refers to, which read_table keeps as a
    // local for the whole walk.
    const std::filesystem::path& directory;
};

// A value's problem: an Error with its message, and with its place when that is not the value
// itself (an entry of a table): the TOML reader's line, and its column less one.
harness::Error key_problem(std::string message) { return harness::Error(std::move(message)); }
// TOML columns count from 1 and an Error's offset from 0, so one is taken off here; place() adds
// it back, so column 5 becomes offset 4 and prints again as 5.
harness::Error key_problem(std::string message, const toml::source_region& region) {
    const std::size_t column = region.begin.column;  // from 1
    return harness::Error(std::move(message)).at({region.begin.line, column > 0 ? column - 1 : 0});
}
// Error::success() when the value was read into the config.
using ReadResult = harness::Error;
using KeyReader = ReadResult (*)(const toml::node&, const KeyContext&, SuiteConfig&);
using KeyLayer = void (*)(SuiteConfig& farther, const SuiteConfig& nearer);

// The article is part of the text, so messages read "not a string"; any other node type reads
// "nothing".
std::string type_name(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a float";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        default: return "nothing";
    }
}

// For example, key "shell" holding "sh" gives "expected an array of non-empty strings for shell,
// not a string".
std::string wrong_type(const KeyContext& key, std::string_view expected, const toml::node& node) {
    return "expected " + std::string(expected) + " for " + std::string(key.name) + ", not " + type_name(node);
}

std::optional<std::string> string_of(const toml::node& node) {
    if (const auto* text = node.as_string()) return text->get();
    return std::nullopt;
}

// A non-empty array of non-empty strings.
harness::Expected<std::vector<std::string>> strings_of(const toml::node& node, const KeyContext& key) {
    constexpr std::string_view expected = "an array of non-empty strings";
    const auto* array = node.as_array();
    if (array == nullptr || array->empty()) return harness::Error(wrong_type(key, expected, node));
    std::vector<std::string> strings;
    for (const toml::node& element : *array) {
        auto text = string_of(element);
        if (!text || text->empty()) return harness::Error(wrong_type(key, expected, node));
        strings.push_back(std::move(*text));
    }
    return strings;
}

// The message is rewrapped without a region, so read_table places it at the value itself. `into`
// is only assigned once every element has passed.
ReadResult read_strings(const toml::node& node, const KeyContext& key, std::optional<std::vector<std::string>>& into) {
    auto strings = strings_of(node, key);
    if (!strings) return key_problem(strings.error().message());
    into = std::move(strings).value();
    return harness::Error::success();
}

// A relative text is taken against the config file's directory, while an absolute one replaces it.
// lexically_normal folds "." and ".." in the text alone, so /suite with "../bin/tool" gives
// /bin/tool without touching the file system.
ReadResult read_path(const toml::node& node, const KeyContext& key, std::optional<std::filesystem::path>& into) {
    const auto text = string_of(node);
    if (!text || text->empty()) return harness::Error(wrong_type(key, "a non-empty path string", node));
    into = (key.directory / harness::path_from_utf8(*text)).lexically_normal();
    return harness::Error::success();
}

// An environment variable's name as a command line's NAME=value word writes it.
bool is_variable_name(std::string_view name) {
    // A leading digit is refused, then every byte must be an ASCII letter, digit or underscore:
    // "_X2" passes, while "2X", "A-B" and "" fail.
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

ReadResult read_program(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    return read_path(node, key, config.program);
}

ReadResult read_fixtures(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    return read_path(node, key, config.fixtures);
}

// Only the string form is checked here; parse_time_limit decides the unit and the range, and an
// empty result fails the whole read.
ReadResult read_time_limit(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto text = string_of(node);
    if (!text) return harness::Error(wrong_type(key, "a string such as \"10s\" or \"500ms\"", node));
    config.time_limit = parse_time_limit(*text);
    if (!config.time_limit)
        return harness::Error("expected a time limit above zero, a whole number with its unit: 10s or 500ms");
    return harness::Error::success();
}

// Any text other than exactly "clean" or "inherit" is quoted back in the error, with no case
// folding.
ReadResult read_environment_mode(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto text = string_of(node);
    if (!text) return harness::Error(wrong_type(key, "\"clean\" or \"inherit\"", node));
    auto mode = environment_mode_of(*text);
    if (!mode)
        return harness::Error("expected \"clean\" or \"inherit\" for " + std::string(key.name) + ", not \"" + *text +
                              "\"");
    config.environment_mode = mode;
    return harness::Error::success();
}

ReadResult read_shell(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    return read_strings(node, key, config.shell);
}

// Written out by hand, but it does the same as read_boolean<&SuiteConfig::merge_stderr> would.
ReadResult read_merge_stderr(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto* value = node.as_boolean();
    if (value == nullptr) return harness::Error(wrong_type(key, "a boolean", node));
    config.merge_stderr = value->get();
    return harness::Error::success();
}

// One instantiation per pointer-to-member, so the normalise.* and console-blocks rows share this
// body and each writes its own field.
template <auto Field>
ReadResult read_boolean(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto* value = node.as_boolean();
    if (value == nullptr) return harness::Error(wrong_type(key, "a boolean", node));
    config.*Field = value->get();
    return harness::Error::success();
}

ReadResult read_requires(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    return read_strings(node, key, config.requires_programs);
}

// The name is checked with is_platform_name and then stored as the text itself, not as an enum.
ReadResult read_platform(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto text = string_of(node);
    if (!text) return harness::Error(wrong_type(key, "\"posix\" or \"windows\"", node));
    if (!is_platform_name(*text)) {
        return harness::Error("expected \"posix\" or \"windows\" for " + std::string(key.name) + ", not \"" + *text +
                              "\"");
    }
    config.platform = *text;
    return harness::Error::success();
}

ReadResult read_requires_env(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    return read_strings(node, key, config.requires_variables);
}

// Each entry's problem is placed at that entry's key or value instead of at the table. Within one
// file the map keeps one value per name, and layering merges by name.
ReadResult read_env_set(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto* table = node.as_table();
    if (table == nullptr) return harness::Error(wrong_type(key, "a table of strings", node));
    for (const auto& [name, value] : *table) {
        // For example "env.set.PATH", so messages name the exact entry.
        const std::string entry = std::string(key.name) + "." + std::string(name.str());
        if (!is_variable_name(name.str())) {
            return key_problem("expected a variable name, a letter or _ and then letters, digits and _, not " + entry,
                               name.source());
        }
        const auto text = string_of(value);
        if (!text) return key_problem(wrong_type(KeyContext{entry, key.directory}, "a string", value), value.source());
        config.set_environment[std::string(name.str())] = *text;
    }
    return harness::Error::success();
}

ReadResult read_env_remove(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    return read_strings(node, key, config.remove_environment);
}

// [redact]: each key names a pattern, except `env`, the table of secrets ([redact.env], each key
// naming the variable whose value it hides). Entries are kept in file order; each is checked as the
// case's set takes it, so that a bad name or pattern is named at its place.
ReadResult read_redact(const toml::node& node, const KeyContext& key, SuiteConfig& config) {
    const auto* table = node.as_table();
    if (table == nullptr) return harness::Error(wrong_type(key, "a table of patterns", node));
    struct Found {
        const toml::key* name;
        const toml::node* value;
        bool from_environment;
    };
    std::vector<Found> found;
    for (const auto& [name, value] : *table) {
        // Every key but "env" is a pattern entry; the "env" sub-table is flattened into the same
        // list, each of its entries marked as coming from the environment.
        if (name.str() != "env") {
            found.push_back({&name, &value, false});
            continue;
        }
        const auto* secrets = value.as_table();
        const std::string entry = std::string(key.name) + ".env";
        if (secrets == nullptr) {
            return key_problem(wrong_type(KeyContext{entry, key.directory}, "a table of variable names", value),
                               value.source());
        }
        for (const auto& [secret, variable] : *secrets) found.push_back({&secret, &variable, true});
    }
    // toml++ keeps a table's keys sorted by name.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const auto& left = a.name->source().begin;
        const auto& right = b.name->source().begin;
        return left.line != right.line ? left.line < right.line : left.column < right.column;
    });
    // Only used to refuse a name seen before, whether in [redact] or [redact.env], with the error
    // placed at that key.
    RedactionSet names;  // every name once, across both tables
    for (const Found& entry : found) {
        const std::string name(entry.name->str());
        const std::string dotted = std::string(key.name) + (entry.from_environment ? ".env." : ".") + name;
        const auto text = string_of(*entry.value);
        const KeyContext context{dotted, key.directory};
        if (entry.from_environment) {
            if (!text) return key_problem(wrong_type(context, "a variable name", *entry.value), entry.value->source());
            if (!is_variable_name(*text)) {
                return key_problem("expected a variable name, a letter or _ and then letters, digits and _, for " +
                                       dotted + ", not \"" + *text + "\"",
                                   entry.value->source());
            }
        } else if (!text) {
            return key_problem(wrong_type(context, "a pattern string", *entry.value), entry.value->source());
        }
        // The value passed to add_secret has no effect here beyond letting the set take the name.
        if (auto problem = names.add_secret(name, "-")) return key_problem(problem.message(), entry.name->source());
        if (!entry.from_environment) {
            // The pattern is compiled in a throwaway set only to check it, so the error can point
            // at its value. redaction_set compiles it again when the set is actually built.
            if (auto problem = RedactionSet{}.add(name, *text)) {
                return key_problem(problem.message(), entry.value->source());
            }
        }
        // `text` holds the pattern for [redact] and the variable's name for [redact.env].
        config.redactions.push_back({name, *text, entry.from_environment});
    }
    return harness::Error::success();
}

// A name already present is replaced where it stood, and new names are appended in nearer's order:
// farther [a, b] under nearer [b', c] gives [a, b', c].
void layer_redactions(SuiteConfig& farther, const SuiteConfig& nearer) {
    for (const RedactionKey& entry : nearer.redactions) {
        auto same = std::find_if(farther.redactions.begin(), farther.redactions.end(),
                                 [&entry](const RedactionKey& old) { return old.name == entry.name; });
        if (same != farther.redactions.end()) {
            *same = entry;
        } else {
            farther.redactions.push_back(entry);
        }
    }
}

// Each key that sets an optional field replaces a farther file's value.
template <auto Field>
void replace(SuiteConfig& farther, const SuiteConfig& nearer) {
    // For std::optional this tests presence, not the value, so a nearer `merge-stderr = false`
    // still overrides a farther true.
    if (nearer.*Field) farther.*Field = nearer.*Field;
}

// Merge by name: nearer's values win, and farther's other names stay. A nearer file cannot unset a
// variable here.
void layer_env_set(SuiteConfig& farther, const SuiteConfig& nearer) {
    for (const auto& [name, value] : nearer.set_environment) farther.set_environment[name] = value;
}

// Every key a file may hold: its dotted name, how it is read and how a nearer file's value lies over
// a farther one's. A key is added here and nowhere else (and documented in the README).
struct KeyRow {
    std::string_view name;
    KeyReader read;
    KeyLayer layer;
};

// Row order is the order layer() applies rows and the order suite_config_keys reports. Each row's
// reader and layer must touch the same SuiteConfig field.
const KeyRow key_rows[] = {
    {"program", read_program, replace<&SuiteConfig::program>},
    {"time-limit", read_time_limit, replace<&SuiteConfig::time_limit>},
    {"environment", read_environment_mode, replace<&SuiteConfig::environment_mode>},
    {"env.set", read_env_set, layer_env_set},
    {"env.remove", read_env_remove, replace<&SuiteConfig::remove_environment>},
    {"shell", read_shell, replace<&SuiteConfig::shell>},
    {"merge-stderr", read_merge_stderr, replace<&SuiteConfig::merge_stderr>},
    {"fixtures", read_fixtures, replace<&SuiteConfig::fixtures>},
    {"requires", read_requires, replace<&SuiteConfig::requires_programs>},
    {"platform", read_platform, replace<&SuiteConfig::platform>},
    {"requires-env", read_requires_env, replace<&SuiteConfig::requires_variables>},
    {"redact", read_redact, layer_redactions},  // and redact.env
    {"normalise.crlf", read_boolean<&SuiteConfig::normalise_crlf>, replace<&SuiteConfig::normalise_crlf>},
    {"normalise.separators", read_boolean<&SuiteConfig::normalise_separators>,
     replace<&SuiteConfig::normalise_separators>},
    {"normalise.exe", read_boolean<&SuiteConfig::normalise_exe>, replace<&SuiteConfig::normalise_exe>},
    {"console-blocks", read_boolean<&SuiteConfig::console_blocks>, replace<&SuiteConfig::console_blocks>},
};

// An exact match on the full dotted name; a prefix such as "env" finds no row.
const KeyRow* find_row(std::string_view name) {
    for (const KeyRow& row : key_rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// Whether some key lies inside the table `name`.
bool is_key_table(std::string_view name) {
    // "env" is a key table because "env.set" continues it with a '.'. "en" is not, since the next
    // byte is 'v', and "redact" is not, having no "redact.*" row.
    return std::any_of(std::begin(key_rows), std::end(key_rows), [name](const KeyRow& row) {
        return row.name.size() > name.size() && row.name.substr(0, name.size()) == name && row.name[name.size()] == '.';
    });
}

// The line and column come straight from the TOML reader, both counted from 1.
std::string place(const std::filesystem::path& file, const toml::source_region& region) {
    return harness::utf8_of(file) + ":" + std::to_string(region.begin.line) + ":" + std::to_string(region.begin.column);
}

// The place of a key's problem: its own, else `region`.
std::string place(const std::filesystem::path& file, const harness::Error& problem, const toml::source_region& region) {
    // A place set by key_problem points inside the value (an entry of a table) and wins over the
    // value's own region; its offset gets back its 1.
    if (!problem.place()) return place(file, region);
    return harness::utf8_of(file) + ":" + std::to_string(problem.place()->line) + ":" +
           std::to_string(problem.place()->offset + 1);
}

// Reads every key of `table`, whose dotted name is `prefix` (empty for the file's root).
harness::Error read_table(const toml::table& table, const std::string& prefix, const std::filesystem::path& file,
                          SuiteConfig& config) {
    // Relative paths in this file start at its directory, whatever the process's working
    // directory.
    const std::filesystem::path directory = file.parent_path();
    for (const auto& [key, node] : table) {
        // Builds names such as "normalise" + "." + "crlf"; a root key keeps its bare name.
        const std::string name = prefix.empty() ? std::string(key.str()) : prefix + "." + std::string(key.str());
        if (const KeyRow* row = find_row(name)) {
            if (harness::Error problem = row->read(node, KeyContext{name, directory}, config)) {
                return harness::Error(place(file, problem, node.source()) + ": " + problem.message());
            }
        } else if (is_key_table(name)) {
            const auto* inner = node.as_table();
            if (inner == nullptr)
                return harness::Error(place(file, node.source()) + ": expected a table for " + name + ", not " +
                                      type_name(node));
            // Recursion with the longer prefix. The first problem anywhere returns at once,
            // leaving `config` partly filled, which read_suite_config then drops.
            if (auto problem = read_table(*inner, name, file, config)) return problem;
        } else {
            // A key that is neither a row nor a table holding rows is refused, placed at the key
            // rather than its value.
            return harness::Error(place(file, key.source()) + ": unknown key " + name);
        }
    }
    return harness::Error::success();
}

}  // namespace

std::optional<EnvironmentMode> environment_mode_of(std::string_view text) {
    if (text == "clean") return EnvironmentMode::Clean;
    if (text == "inherit") return EnvironmentMode::Inherit;
    return std::nullopt;
}

bool is_platform_name(std::string_view text) { return text == "posix" || text == "windows"; }

// Absent fields leave Conditions' own defaults, and a platform becomes a one-element list.
Conditions SuiteConfig::conditions() const {
    Conditions conditions;
    if (requires_programs) conditions.programs = *requires_programs;
    if (platform) conditions.platforms = {*platform};
    if (requires_variables) conditions.variables = *requires_variables;
    return conditions;
}

// Entries are added in stored order. An unset variable adds an empty secret value. An error names
// the entry and the config file's name but no line, since layering has dropped where the entry
// came from.
harness::Expected<RedactionSet> SuiteConfig::redaction_set(const harness::settings::Lookup& environment) const {
    RedactionSet set;
    for (const RedactionKey& entry : redactions) {
        auto problem = entry.from_environment
                           ? set.add_secret(entry.name, environment(entry.text).value_or(std::string()))
                           : set.add(entry.name, entry.text);
        if (problem)
            return harness::Error("the redaction " + entry.name + " of " + std::string(config_file_name) + ": " +
                                  problem.message());
    }
    return set;
}

harness::Expected<SuiteConfig> read_suite_config(std::string_view bytes, const std::filesystem::path& file) {
    SuiteConfig config;
    const std::string source = harness::utf8_of(file);
    try {
        const toml::table table = toml::parse(bytes, std::string_view(source));
        if (harness::Error problem = read_table(table, "", file, config)) return problem;
    } catch (const toml::parse_error& error) {
        return harness::Error(place(file, error.source()) + ": " + std::string(error.description()));
    }
    return config;
}

// Every row's layer runs on `farther`, taken by value, in table order, and the result is returned.
SuiteConfig layer(SuiteConfig farther, const SuiteConfig& nearer) {
    for (const KeyRow& row : key_rows) row.layer(farther, nearer);
    return farther;
}

std::vector<std::string_view> suite_config_keys() {
    std::vector<std::string_view> names;
    for (const KeyRow& row : key_rows) names.push_back(row.name);
    return names;
}

// Both a config and an error are cached, so a broken file is read once and reported each time.
// std::map keeps the returned reference valid across later inserts.
const harness::Expected<SuiteConfig>& SuiteConfigs::own(const std::filesystem::path& directory) {
    if (auto found = read_.find(directory); found != read_.end()) return found->second;
    const std::filesystem::path file = directory / std::string(config_file_name);
    std::error_code error;
    harness::Expected<SuiteConfig> result = SuiteConfig{};
    // exists with an error_code returns false rather than throwing when the check fails, so such a
    // directory gets the empty config.
    if (std::filesystem::exists(file, error)) {
        auto bytes = harness::read_file(file);
        if (!bytes) {
            result = harness::Error("cannot read " + harness::utf8_of(file) + ": " + bytes.error().message());
        } else {
            result = read_suite_config(harness::as_chars(*bytes), file);
        }
    }
    return read_.emplace(directory, std::move(result)).first->second;
}

// The chain is root then each directory below it, in path order: root /r and directory /r/a/b give
// /r, /r/a, /r/a/b. When directory is root, the relative path is "." and only root is read.
harness::Expected<SuiteConfig> SuiteConfigs::for_directory(const std::filesystem::path& root,
                                                           const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> chain{root};
    const std::filesystem::path below = directory.lexically_relative(root);
    std::filesystem::path at = root;
    for (const auto& name : below) {
        if (name == "." || name.empty()) continue;
        at /= name;
        chain.push_back(at);
    }
    SuiteConfig config;
    for (const std::filesystem::path& step : chain) {
        const auto& read = own(step);
        // The first directory whose file fails stops the walk with that file's error.
        if (!read) return read.error();
        // Farther is layered first, so each nearer directory's keys override those above it.
        config = layer(std::move(config), *read);
    }
    return config;
}

}  // namespace golden_cli
