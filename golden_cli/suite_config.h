// The configuration of a directory of transcripts: a `golden_cli.toml` file that applies to every
// transcript at or below its directory, read with toml++. A nearer file overrides a farther one key
// by key. Every key is one row of the table in suite_config.cpp, which reads, checks and layers it.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/conditions.h"
#include "golden_cli/redactions.h"
#include "golden_cli/transcript.h"
#include "harness/expected.h"
#include "harness/settings.h"

namespace golden_cli {

// What environment a command starts from: a fixed, clean one (the locale C, TZ=UTC, COLUMNS=80,
// temporary files in the home) on top of golden_cli's own, or golden_cli's own as it is.
enum class EnvironmentMode { Clean, Inherit };

// "clean" or "inherit", as the environment key and GOLDEN_CLI_ENV write them; none for other text.
std::optional<EnvironmentMode> environment_mode_of(std::string_view text);

// Whether `text` names a platform of a condition: "posix" or "windows".
bool is_platform_name(std::string_view text);

// One entry of [redact] (a pattern) or of [redact.env] (the name of a variable whose value is a
// secret), named by its key: its placeholder is `%{name}`.
struct RedactionKey {
    std::string name;
    std::string text;               // the pattern, or the variable's name
    bool from_environment = false;  // [redact.env]
    bool operator==(const RedactionKey&) const = default;
};

// The keys of the files that apply to one directory, layered. Absent: no file sets it. Paths are
// absolute, taken against the directory of the file that names them.
struct SuiteConfig {
    std::optional<std::filesystem::path> program;
    std::map<std::string, std::string> set_environment;  // layered by name
    std::optional<std::vector<std::string>> remove_environment;
    std::optional<std::chrono::nanoseconds> time_limit;
    std::optional<std::vector<std::string>> shell;  // never empty when present
    std::optional<EnvironmentMode> environment_mode;
    std::optional<bool> merge_stderr;
    std::optional<std::vector<std::string>> requires_programs;
    std::optional<std::string> platform;
    std::optional<std::vector<std::string>> requires_variables;
    std::optional<std::filesystem::path> fixtures;
    // [redact] and [redact.env] in file order; layered by name: a nearer file's entry replaces a
    // farther one's of the same name where it stood, and new names follow.
    std::vector<RedactionKey> redactions;
    // normalise.crlf, normalise.separators and normalise.exe (placeholders.h, Normalisation).
    std::optional<bool> normalise_crlf;
    std::optional<bool> normalise_separators;
    std::optional<bool> normalise_exe;
    // console-blocks: the ```console blocks of Markdown files are cases too (markdown_cases.h).
    std::optional<bool> console_blocks;

    Conditions conditions() const;

    // The redactions, in order: the patterns compiled, and the secrets the values of their
    // variables in `environment` (one that is unset or empty redacts nothing). Fails only on an
    // entry that read_suite_config would have refused.
    harness::Expected<RedactionSet> redaction_set(const harness::settings::Lookup& environment) const;
};

// Reads one file from its bytes. `file` names it in messages; its directory is where relative
// paths start. The error is "<file>:<line>:<column>: <message>": the file does not parse, a key is
// unknown, or a value has the wrong type or form.
harness::Expected<SuiteConfig> read_suite_config(std::string_view bytes, const std::filesystem::path& file);

// `nearer` over `farther`: each key that `nearer` sets replaces `farther`'s; set_environment and
// redactions are layered by name.
SuiteConfig layer(SuiteConfig farther, const SuiteConfig& nearer);

// The configuration of the transcripts in one directory: the files in `root` (a case directory)
// and in each directory from it down to `directory`, farther first. Each file is read once.
class SuiteConfigs {
public:
    harness::Expected<SuiteConfig> for_directory(const std::filesystem::path& root,
                                                 const std::filesystem::path& directory);

private:
    // One directory's own file, read; an empty config when it has none.
    const harness::Expected<SuiteConfig>& own(const std::filesystem::path& directory);

    std::map<std::filesystem::path, harness::Expected<SuiteConfig>> read_;
};

// The names of the keys, in the table's order, for messages and the README.
std::vector<std::string_view> suite_config_keys();

}  // namespace golden_cli
