// libFuzzer target for the code blocks of Markdown files: finding them in arbitrary bytes, and
// rewriting each one's body. The input is a Markdown file, a NUL, and the lines of a new body.
// Every block found must lie inside the file, its lines in order; a body that is rewritten must
// leave every byte before and after the block's lines as it was and read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/markdown_blocks.h"

namespace {

using namespace golden_cli;

void require(bool condition) {
    if (!condition) std::abort();
}

std::vector<CodeBlock> blocks_of(std::string_view markdown) {
    auto found = find_code_blocks(markdown);
    require(found.has_value());
    return std::move(found).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view markdown = input.substr(0, split);
    std::string body(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    if (!body.empty() && body.back() != '\n') body += '\n';

    const std::vector<CodeBlock> blocks = blocks_of(markdown);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const CodeBlock& block = blocks[index];
        require(block.begin <= block.end && block.end <= markdown.size());
        std::size_t previous = block.begin;
        for (const BlockLine& line : block.lines) {
            require(line.begin >= previous && line.begin + line.prefix <= block.end);
            previous = line.begin;
        }

        const ReplacedBody replaced = replace_block_body(markdown, index, block.body, body);
        if (!replaced.problem.empty()) {
            require(replaced.markdown.empty());
            continue;
        }
        const std::string& written = replaced.markdown;
        const std::size_t tail = markdown.size() - block.end;
        require(written.size() >= block.begin + tail);
        require(std::string_view(written).substr(0, block.begin) == markdown.substr(0, block.begin));
        require(std::string_view(written).substr(written.size() - tail) == markdown.substr(block.end));
        const std::vector<CodeBlock> after = blocks_of(written);
        require(after.size() == blocks.size() && after[index].body == body);
    }
    return 0;
}
