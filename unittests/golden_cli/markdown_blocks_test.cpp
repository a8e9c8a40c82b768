// The code blocks of Markdown files as CommonMark reads them, with where their bodies lie, and a
// body rewritten in place with every other byte kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golden_cli/markdown_blocks.h"

namespace golden_cli {
namespace {

// Adds a test failure when find_code_blocks fails and then returns no blocks, so the row's size
// check reports the rest.
std::vector<CodeBlock> blocks_of(std::string_view markdown) {
    auto found = find_code_blocks(markdown);
    EXPECT_TRUE(found.has_value());
    if (found) return *found;
    return {};
}

// fence_line and fence_column count from 1; for example, a fence in a list item's body starts at
// column 3. `prefixes` is the number of container bytes before each body line: 2 for "> $ a" but 1
// for a quote's lone ">". `exact` is false where a tab was expanded, so body and raw differ.
struct ExpectedBlock {
    std::string info;
    std::uint32_t fence_line = 0;
    std::uint32_t fence_column = 0;
    std::string body;                   // as the reader reads it
    std::string raw;                    // the file's bytes [begin, end)
    std::vector<std::size_t> prefixes;  // per body line
    bool exact = true;
};

struct LayoutRow {
    std::string_view why;
    std::string markdown;
    std::vector<ExpectedBlock> blocks;
};

std::vector<LayoutRow> layout_rows() {
    return {
        {"three backticks between prose",
         "# Title\n\nSome `code` here.\n\n```transcript\n$ a\n> b\n```\nafter\n",
         {{"transcript", 5, 1, "$ a\n> b\n", "$ a\n> b\n", {0, 0}}}},
        {"four backticks hold a line of three",
         "````transcript\n```\n$ a\n````\n",
         {{"transcript", 1, 1, "```\n$ a\n", "```\n$ a\n", {0, 0}}}},
        {"a shorter fence does not close a longer one",
         "````transcript\n$ a\n```\n> b\n`````\n",
         {{"transcript", 1, 1, "$ a\n```\n> b\n", "$ a\n```\n> b\n", {0, 0, 0}}}},
        {"tildes", "text\n\n~~~ transcript\n$ a\n~~~\n", {{"transcript", 3, 1, "$ a\n", "$ a\n", {0}}}},
        {"in a list item",
         "- item\n\n  ```transcript\n  $ a\n\n  > b\n  ```\n- next\n",
         {{"transcript", 3, 3, "$ a\n\n> b\n", "  $ a\n\n  > b\n", {2, 0, 2}}}},
        {"in a nested list",
         "1. one\n   - two\n\n     ```transcript\n     $ a\n     ```\n",
         {{"transcript", 4, 6, "$ a\n", "     $ a\n", {5}}}},
        {"in a block quote, a blank line with its marker alone",
         "> quoted\n>\n> ```transcript\n> $ a\n>\n> > b\n> ```\n",
         {{"transcript", 3, 3, "$ a\n\n> b\n", "> $ a\n>\n> > b\n", {2, 1, 2}}}},
        {"an indented fence takes its indentation from each line, no more",
         "  ```transcript\n  $ a\n     > b\n```\n",
         {{"transcript", 1, 3, "$ a\n   > b\n", "  $ a\n     > b\n", {2, 2}}}},
        {"info string with attributes",
         "```transcript name=sorting other=x\n$ a\n```\n",
         {{"transcript name=sorting other=x", 1, 1, "$ a\n", "$ a\n", {0}}}},
        {"CRLF line ends stay in the body",
         "intro\r\n\r\n```transcript\r\n$ a\r\n> b\r\n```\r\n",
         {{"transcript", 3, 1, "$ a\r\n> b\r\n", "$ a\r\n> b\r\n", {0, 0}}}},
        {"no line break at the end of an unclosed block",
         "```transcript\n$ a\n> b",
         {{"transcript", 1, 1, "$ a\n> b", "$ a\n> b", {0, 0}}}},
        {"no line break after the closing fence",
         "```transcript\n$ a\n```",
         {{"transcript", 1, 1, "$ a\n", "$ a\n", {0}}}},
        {"an empty block", "```transcript\n```\n", {{"transcript", 1, 1, "", "", {}}}},
        {"a tab that the quote takes in part is read as spaces",
         "> ```transcript\n>\t$ a\n> ```\n",
         {{"transcript", 1, 3, "  $ a\n", ">\t$ a\n", {0}, false}}},
        {"several blocks; indented code and fences without an info string are left out",
         "    indented\n\n```\nplain\n```\n\n```sh\nls\n```\n\n```transcript\n$ b\n```\n",
         {{"sh", 7, 1, "ls\n", "ls\n", {0}}, {"transcript", 11, 1, "$ b\n", "$ b\n", {0}}}},
        {"backticks in the info string make no fence", "```trans`cript\n$ a\n```\n", {}},
    };
}

// For each row, compares every found block's reading, raw byte range and per-line layout with the
// expected block.
TEST(MarkdownBlocks, FindsEachFencedBlockAndWhereItsBodyLies) {
    for (const LayoutRow& row : layout_rows()) {
        SCOPED_TRACE(row.why);
        const std::vector<CodeBlock> blocks = blocks_of(row.markdown);
        ASSERT_EQ(blocks.size(), row.blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const CodeBlock& block = blocks[i];
            const ExpectedBlock& expected = row.blocks[i];
            EXPECT_EQ(block.info, expected.info);
            EXPECT_EQ(block.fence_line, expected.fence_line);
            EXPECT_EQ(block.fence_column, expected.fence_column);
            EXPECT_EQ(block.body, expected.body);
            // The range is asserted before substr uses it, so a bad range stops the row instead of
            // throwing.
            ASSERT_LE(block.begin, block.end);
            ASSERT_LE(block.end, row.markdown.size());
            EXPECT_EQ(row.markdown.substr(block.begin, block.end - block.begin), expected.raw);
            EXPECT_EQ(block.exact, expected.exact);
            std::vector<std::size_t> prefixes;
            for (const BlockLine& line : block.lines) {
                prefixes.push_back(line.prefix);
                // Each line starts where the file's line does, and its number counts the file's lines.
                EXPECT_TRUE(line.begin == 0 || row.markdown[line.begin - 1] == '\n');
                // Line numbers count from 1: the newlines before the line's start, plus one.
                EXPECT_EQ(line.line,
                          1 + std::count(row.markdown.begin(),
                                         row.markdown.begin() + static_cast<std::ptrdiff_t>(line.begin), '\n'));
            }
            EXPECT_EQ(prefixes, expected.prefixes);
        }
    }
}

// With no body lines, begin and end both sit at the start of the closing fence, which is the line
// after the opening fence.
TEST(MarkdownBlocks, AnEmptyBlockLiesAtTheLineAfterItsFence) {
    const std::string markdown = "a\n\n```transcript\n```\nb\n";
    const std::vector<CodeBlock> blocks = blocks_of(markdown);
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0].begin, markdown.find("```\nb"));
    EXPECT_EQ(blocks[0].end, blocks[0].begin);
}

// Refusals: what cannot be rewritten in place says so and writes nothing.
struct RefusalRow {
    // `old_body` is the body as the caller last read it; `problem` is a fragment expected in the
    // refusal message.
    std::string_view why;
    std::string markdown;
    std::string old_body;
    std::string body;
    std::string_view problem;
};

// Each row rewrites block 0 and must get a message naming the reason, with an empty markdown
// result. In the "closes the fence" row, the new body's ``` line would end the block early, so the
// file would not read back.
TEST(MarkdownBlocks, ReplacingABodyRefusesWhatWouldNotReadBack) {
    const RefusalRow rows[] = {
        {"an empty block in a list has no line to take the prefix from", "- a\n\n  ```transcript\n  ```\n", "", "$ b\n",
         "one prefix"},
        {"lines of two prefixes", "  ```transcript\n  $ a\n$ b\n  ```\n", "$ a\n$ b\n", "$ c\n", "one prefix"},
        {"a tab that the quote takes in part", "> ```transcript\n>\t$ a\n> ```\n", "  $ a\n", "$ b\n", "tab"},
        {"the block changed since it was read", "```transcript\n$ a\n```\n", "$ x\n", "$ b\n", "changed"},
        {"a new line closes the fence", "```transcript\n$ a\n```\n\n```sh\nls\n```\n", "$ a\n", "$ a\n```\n",
         "read back"},
        {"the fence is the file's last line", "```transcript", "", "$ a\n", "last line"},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.why);
        const ReplacedBody replaced = replace_block_body(row.markdown, 0, row.old_body, row.body);
        EXPECT_NE(replaced.problem.find(row.problem), std::string::npos) << replaced.problem;
        EXPECT_TRUE(replaced.markdown.empty());
    }
}

// Inside a list, a block quote or behind an indented fence, each new line gets the prefix of the
// block's lines, an empty line the prefix without its trailing blanks.
struct ContainerRow {
    std::string_view why;
    std::string markdown;
    std::string old_body;
    std::string body;
    std::string expected;
};

// The list item's prefix is "  " and its blank line gets none. The quote in a list uses "   > "
// and keeps CR LF. The indented fence adds its two spaces before "  -h", giving "    -h".
TEST(MarkdownBlocks, ReplacingABodyInAContainerPutsItsPrefixBeforeEachLine) {
    const ContainerRow rows[] = {
        {"a list item", "- a\n\n  ```transcript\n  $ a\n\n  > b\n  ```\n- c\n", "$ a\n\n> b\n", "$ a\n> x\n\n> y\n",
         "- a\n\n  ```transcript\n  $ a\n  > x\n\n  > y\n  ```\n- c\n"},
        {"a block quote", "> ```transcript\n> $ a\n>\n> > b\n> ```\n", "$ a\n\n> b\n", "$ a\n\n> c\n",
         "> ```transcript\n> $ a\n>\n> > c\n> ```\n"},
        {"a quote in a list, CR LF", "1. a\r\n\r\n   > ```transcript\r\n   > $ a\r\n   > ```\r\n", "$ a\r\n",
         "$ a\r\n> b\r\n", "1. a\r\n\r\n   > ```transcript\r\n   > $ a\r\n   > > b\r\n   > ```\r\n"},
        {"an indented fence keeps a line's own indentation", "  ```console\n  $ a\n  x\n  ```\n", "$ a\nx\n",
         "$ a\n  -h\n", "  ```console\n  $ a\n    -h\n  ```\n"},
    };
    for (const ContainerRow& row : rows) {
        SCOPED_TRACE(row.why);
        const ReplacedBody replaced = replace_block_body(row.markdown, 0, row.old_body, row.body);
        EXPECT_EQ(replaced.problem, "");
        EXPECT_EQ(replaced.markdown, row.expected);
    }
}

// Random Markdown around transcript blocks: prose of headings, paragraphs with inline code, lists,
// quotes, tables, other fenced blocks and indented code, with LF or CR LF line ends. Nothing in it
// opens a block that would run on into the next fence (no HTML, no fence-like prose).
class RandomDocument {
public:
    // The seeded mt19937 makes each seed rebuild the same document on every run.
    explicit RandomDocument(std::uint32_t seed) : random_(seed) {}

    std::string line_end() { return crlf_ ? "\r\n" : "\n"; }
    // One document in four uses CR LF line ends throughout.
    void choose_line_ends() { crlf_ = pick(4) == 0; }

    std::string prose() {
        static const std::vector<std::string> lines = {
            "# A heading",
            "Some text with `code` and *stress*.",
            "- a list item",
            "  continued",
            "1. first",
            "> a quote with ``` inside",
            "| a | b |",
            "|---|---|",
            "    indented code",
            "Trailing spaces  ",
            "Tabs\tinside",
            "Text ~~~ mid-line",
            "ünïcödé ✓",
            "$ not a command, just prose",
            "***",
            "",
        };
        std::string text;
        // Zero to five prose lines, followed by the blank line below.
        const std::size_t count = pick(6);
        for (std::size_t i = 0; i < count; ++i) text += lines[pick(lines.size())] + line_end();
        // A blank line ends any list, quote or paragraph before the next fence.
        return text + line_end();
    }

    std::string body() {
        static const std::vector<std::string> lines = {"$ kro status", "> header", ">* took * ms", ">...",
                                                       "! warning",    "? 2",      "# a comment",  "",
                                                       "> `inline`",   "> ~~~"};
        std::string text;
        // Zero to four body lines, so a body may be empty.
        const std::size_t count = pick(5);
        for (std::size_t i = 0; i < count; ++i) text += lines[pick(lines.size())] + line_end();
        return text;
    }

    // Half of the fences are ```, a quarter ```` and a quarter ~~~.
    std::string fence() { return pick(2) == 0 ? "```" : pick(2) == 0 ? "````" : "~~~"; }

    // Where a block stands: its lines' prefix and what opens its container ("" and "" at the top).
    std::pair<std::string, std::string> container() {
        // A list item and a block quote each come up one time in four; the other half of the
        // blocks stand at the top level.
        switch (pick(4)) {
            case 0: return {"  ", "- an item" + line_end() + line_end()};
            case 1: return {"> ", ""};
            default: return {"", ""};
        }
    }

private:
    // Uniform in [0, below - 1]; below must be at least 1.
    std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_); }

    std::mt19937 random_;
    bool crlf_ = false;
};

// `text`'s lines behind `prefix`, an empty line behind the prefix without its trailing blanks.
std::string behind(std::string_view prefix, std::string_view text) {
    // The prefix's trailing spaces are trimmed for blank lines: "  " becomes "" and "> " becomes
    // ">". For example, behind("> ", "$ a\n\n") gives "> $ a\n>\n".
    std::string_view blank = prefix;
    while (!blank.empty() && blank.back() == ' ') blank.remove_suffix(1);
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break runs to the end of the text.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        // A line that is only a line end, LF or CR LF, gets the trimmed prefix.
        lines += std::string(line == "\n" || line == "\r\n" ? blank : prefix) + std::string(line);
        start = end;
    }
    return lines;
}

// The property: rewriting every block's body leaves the prose, the containers' markers and the
// fences byte for byte, and writing back the same bodies gives the very file read.
TEST(MarkdownBlocks, RewritingBodiesKeepsEveryOtherByte) {
    // 300 seeds, each with 1 + seed % 4 blocks, so every count from one to four is covered.
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomDocument random(seed);
        random.choose_line_ends();
        std::string markdown;
        std::string expected;
        std::vector<std::string> old_bodies;
        std::vector<std::string> new_bodies;
        const int block_count = 1 + static_cast<int>(seed % 4);
        for (int i = 0; i < block_count; ++i) {
            const auto [prefix, opening] = random.container();
            const std::string prose = random.prose() + opening;
            const std::string fence = random.fence();
            const std::string open =
                prefix + fence + "transcript" + (i % 2 == 0 ? "" : " name=b" + std::to_string(i)) + random.line_end();
            const std::string close = prefix + fence + random.line_end();
            old_bodies.push_back(random.body());
            new_bodies.push_back(random.body());
            // An empty block in a container has no line to take the prefix from.
            if (!prefix.empty() && old_bodies.back().find_first_not_of("\r\n") == std::string::npos) {
                old_bodies.back() = "$ kro" + random.line_end();
            }
            // The file and its expected rewrite share every byte except the bodies.
            markdown += prose + open + behind(prefix, old_bodies.back()) + close;
            expected += prose + open + behind(prefix, new_bodies.back()) + close;
        }
        const std::string tail = random.prose();
        markdown += tail;
        expected += tail;

        const std::vector<CodeBlock> blocks = blocks_of(markdown);
        std::vector<std::size_t> transcript_blocks;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // Only the blocks written here have the transcript info; their indexes among all
            // blocks are what replace_block_body takes.
            if (blocks[i].info.starts_with("transcript")) transcript_blocks.push_back(i);
        }
        // A count that differs means some prose opened, closed or swallowed a block.
        ASSERT_EQ(transcript_blocks.size(), old_bodies.size()) << markdown;

        std::string same = markdown;
        std::string rewritten = markdown;
        // Indexes found in the original file are reused on each rewritten text, which holds only
        // while each rewrite keeps the number and order of blocks.
        for (std::size_t b = 0; b < old_bodies.size(); ++b) {
            // Writing back the body just read must reproduce the file byte for byte.
            const ReplacedBody unchanged = replace_block_body(same, transcript_blocks[b], old_bodies[b], old_bodies[b]);
            ASSERT_EQ(unchanged.problem, "");
            same = unchanged.markdown;
            const ReplacedBody replaced =
                replace_block_body(rewritten, transcript_blocks[b], old_bodies[b], new_bodies[b]);
            ASSERT_EQ(replaced.problem, "") << markdown;
            rewritten = replaced.markdown;
        }
        EXPECT_EQ(same, markdown);
        // Besides the new bodies, the rewritten file must keep the prose, prefixes, blank-line
        // markers and fences exactly.
        EXPECT_EQ(rewritten, expected);
    }
}

}  // namespace
}  // namespace golden_cli
