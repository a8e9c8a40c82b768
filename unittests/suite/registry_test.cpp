// Holds the suite's registry to the source that declares the cases: every entry's line must be
// the line of `fn <name>() {` with the name at column 4, as reports and listings show it.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Entry {
    std::string name;
    unsigned line;
};

// The suite's cases by name, in registry order. Their lines come from the source itself: each
// entry must name the line that declares its case.
const std::string_view expected_names[] = {
    "fork_invalid_src_id_rejected",
    "fork_no_context_exits_1",
    "golden_clear_psyche_none",
    "golden_list_empty",
    "golden_list_psyches_empty",
    "golden_psyche_download_exists",
    "golden_psyche_download_none",
    "golden_pulse_wait_too_short",
    "golden_unknown_cmd",
    "pick_spec_all_online_agents_emits_all_live",
    "pick_spec_one_offline_agent_emits_auto",
    "pick_spec_resolve_invalid_id_returns_error",
    "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
    "pick_spec_zero_agents_emits_prompt_new",
};

std::string source() {
    std::ifstream in(GL_SUITE_SOURCE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Registry, EveryEntryNamesTheLineAndColumnOfItsDeclaration) {
    std::string text = source();
    ASSERT_FALSE(text.empty());
    std::vector<std::string> lines = lines_of(text);

    // entry("name", line, returning<name>)
    std::regex entry_pattern(R"re(entry\("([a-z0-9_]+)",\s*(\d+),\s*returning<([a-z0-9_]+)>\))re");
    std::vector<Entry> declared;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry_pattern);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& match = *it;
        EXPECT_EQ(match[1].str(), match[3].str()) << "an entry runs another case's function";
        declared.push_back({match[1].str(), static_cast<unsigned>(std::stoul(match[2].str()))});
    }
    ASSERT_EQ(declared.size(), std::size(expected_names));
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const Entry& entry = declared[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.name, expected_names[i]);
        if (i > 0) {
            EXPECT_LT(declared[i - 1].name, entry.name);
        }
        ASSERT_LE(entry.line, lines.size());
        const std::string& line = lines[entry.line - 1];
        // Column 4 (1-based) is index 3; end_col = 4 + length is just past the name.
        EXPECT_EQ(line.substr(0, 3), "fn ");
        EXPECT_EQ(line.substr(3, entry.name.size()), entry.name);
        EXPECT_EQ(line.substr(3 + entry.name.size()), "() {");
    }
}

TEST(Registry, EachCaseIsDeclaredExactlyOnce) {
    std::string text = source();
    for (const std::string_view name : expected_names) {
        const std::string declaration = "\nfn " + std::string(name) + "() {";
        std::size_t first = text.find(declaration);
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(text.find(declaration, first + 1), std::string::npos) << name;
    }
}

}  // namespace
