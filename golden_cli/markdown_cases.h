// The cases of a Markdown file: each fenced code block whose info string starts with the word
// `transcript` is one case in the transcript format, named after the file and the block. The prose
// and every other block are left alone; bless rewrites a block's body and nothing else.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/case_directory.h"
#include "golden_cli/transcript_case.h"
#include "harness/expected.h"
#include "harness/settings.h"

namespace golden_cli {

// The first word of an info string ("transcript" of "transcript name=sorting"), and the value of a
// `key=value` word after it (none when there is no such word).
std::string_view info_word(std::string_view info);
std::optional<std::string_view> info_attribute(std::string_view info, std::string_view key);

// Which blocks of a Markdown file are cases besides `transcript` blocks.
struct MarkdownOptions {
    // `console` blocks: `$ command` lines, each followed by what it prints, unprefixed.
    bool console_blocks = false;
};

// Turns console blocks on: `1`, off: `0`, empty or unset.
inline constexpr std::string_view console_blocks_setting = "GOLDEN_CLI_CONSOLE_BLOCKS";

// The options from golden_cli's settings (GOLDEN_CLI_CONSOLE_BLOCKS); the error, as a sentence,
// for a value that is not one. A configuration file's key would be read here too.
harness::Expected<MarkdownOptions> read_markdown_options(const harness::settings::Lookup& lookup);

// The case of each file, in name order, each under the configuration of the same index in
// `configs` (the default where there is none): a `.transcript` file is one case (load_transcript); a
// `.md` file gives one case per transcript block, named `<file's name>/<n>` (n counts the file's
// case blocks from 1) or `<file's name>/<name>` for `name=<name>` in its info string. The error, as
// a sentence, when two cases get one name or a block's name is not one (empty, or with `/`). A
// Markdown file that cannot be read is one case, under the file's name, that fails saying why.
harness::Expected<std::vector<std::shared_ptr<const LoadedTranscript>>> load_cases(std::vector<TranscriptFile> files,
                                                                                   std::vector<SuiteConfig> configs,
                                                                                   const MarkdownOptions& options);

// Writes `body` in place of the block's body in its Markdown file, in one step, leaving every
// other byte of the file as it is, each new line behind the prefix of the block's lines (a list's
// indentation, a quote's `> `); fails the case when the block cannot be rewritten so (its lines
// have no one prefix, the file changed since the run started, ...: replace_block_body).
// Blocks of one file are written one at a time.
void bless_markdown_block(const LoadedTranscript& transcript, std::string_view body, harness::GoldenSuite& suite);

}  // namespace golden_cli
