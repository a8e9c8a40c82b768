// The hunks that review asks about: lines outside them are the same in both texts, taking every
// hunk gives the pending text and taking none the original, over seeded random pairs of texts.
#include "golden_cli/review.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace golden_cli {
namespace {

struct HunkRow {
    const char* what;
    std::string old_text;
    std::string new_text;
    std::size_t hunks;
};

TEST(ReviewHunks, SplitsTheChangesIntoHunksBetweenCommonLines) {
    const HunkRow rows[] = {
        {"equal", "a\nb\n", "a\nb\n", 0},
        {"one changed line", "a\nb\nc\n", "a\nB\nc\n", 1},
        {"two apart", "a\nb\nc\nd\n", "A\nb\nc\nD\n", 2},
        {"added at the end", "a\n", "a\nb\n", 1},
        {"removed at the start", "a\nb\n", "b\n", 1},
        {"no final line break", "a\nb", "a\nb\n", 1},
        {"from nothing", "", "a\n", 1},
    };
    for (const HunkRow& row : rows) {
        SCOPED_TRACE(row.what);
        const auto old_lines = split_lines(row.old_text);
        const auto new_lines = split_lines(row.new_text);
        const auto hunks = line_hunks(old_lines, new_lines);
        EXPECT_EQ(hunks.size(), row.hunks);
        EXPECT_EQ(apply_hunks(old_lines, new_lines, hunks, std::vector<bool>(hunks.size(), true)), row.new_text);
        EXPECT_EQ(apply_hunks(old_lines, new_lines, hunks, std::vector<bool>(hunks.size(), false)), row.old_text);
    }
}

TEST(ReviewHunks, TakingSomeHunksKeepsTheOthersAsTheyWere) {
    std::mt19937 random(20261218);
    const char* pieces[] = {"a\n", "b\n", "c\n", ">* x\n", ">~ [0-9]+\n", "\r\n", "d"};
    const auto text = [&] {
        std::string made;
        for (int i = static_cast<int>(random() % 12); i > 0; --i) made += pieces[random() % 7];
        return made;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string old_text = text();
        const std::string new_text = text();
        SCOPED_TRACE(old_text + "|" + new_text);
        const auto old_lines = split_lines(old_text);
        const auto new_lines = split_lines(new_text);
        const auto hunks = line_hunks(old_lines, new_lines);
        EXPECT_EQ(hunks.empty(), old_text == new_text);
        std::vector<bool> take(hunks.size());
        for (std::size_t h = 0; h < take.size(); ++h) take[h] = random() % 2 == 0;
        EXPECT_EQ(apply_hunks(old_lines, new_lines, hunks, std::vector<bool>(hunks.size(), true)), new_text);
        EXPECT_EQ(apply_hunks(old_lines, new_lines, hunks, std::vector<bool>(hunks.size(), false)), old_text);
        // Taken one by one in two steps gives the same as taking them at once: a hunk's lines
        // outside it are untouched.
        const std::string partly = apply_hunks(old_lines, new_lines, hunks, take);
        const auto partly_lines = split_lines(partly);
        const auto rest = line_hunks(partly_lines, new_lines);
        EXPECT_EQ(apply_hunks(partly_lines, new_lines, rest, std::vector<bool>(rest.size(), true)), new_text);
        std::size_t taken = 0;
        for (const bool t : take) taken += t ? 1 : 0;
        EXPECT_LE(rest.size(), hunks.size() - taken);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace golden_cli
