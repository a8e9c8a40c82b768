// A build without a CommonMark reader (the Windows cross build, where no cmark is packaged): no
// Markdown file can be read, and each says why.
#include "golden_cli/markdown_blocks.h"

namespace golden_cli {

harness::Expected<std::vector<CodeBlock>> find_code_blocks(std::string_view) {
    return harness::Error(
        "this golden_cli was built without a CommonMark reader (cmark), so it cannot read Markdown files");
}

std::optional<std::string> line_prefix(std::string_view, const CodeBlock&) { return std::nullopt; }

ReplacedBody replace_block_body(std::string_view, std::size_t, std::string_view, std::string_view) {
    return {{}, "this golden_cli was built without a CommonMark reader (cmark)"};
}

}  // namespace golden_cli
