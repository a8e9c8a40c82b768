#pragma once

// `golden_cli import-cram FILE.t... --to DIR`: cram's test files turned into transcripts. The
// conversion of one file's text is pure (convert_cram); run_import_cram reads and writes files.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace golden_cli {

inline constexpr std::string_view import_cram_command = "import-cram";

// The golden_cli.toml written beside the transcripts: a shell session, merged streams and the
// environment cram gives its tests.
extern const std::string_view cram_suite_config;

struct CramConversion {
    std::string transcript;
    // One entry per line that was not converted: "LINE: not converted: what" (LINE counted from 1).
    std::vector<std::string> problems;
};

// The transcript for the text of the cram file named `file_name` (its name without directories).
CramConversion convert_cram(std::string_view text, std::string_view file_name);

// The sub-command, with the arguments after its name. 0: all converted; 1: some line was not
// converted or a file could not be read or written (what could be converted is written); 2: usage.
int run_import_cram(std::span<const std::string> arguments);

}  // namespace golden_cli
