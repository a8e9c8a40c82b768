/*
 * Compares a text byte for byte with a golden file. When UPDATE_GOLDENS is exactly 1, it instead
 * rewrites the file from the text and returns without comparing.
 */
#include "unittests/support/golden_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

void expect_matches_golden_file(const std::filesystem::path& path, std::string_view actual) {
    const char* update = std::getenv("UPDATE_GOLDENS");
    // Any other value, including an unset variable, leaves the file untouched and compares against
    // it.
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << actual;
        ASSERT_TRUE(file.good()) << "cannot write " << path;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.is_open()) << "missing golden file " << path << " (UPDATE_GOLDENS=1 writes it)";
    // Binary mode and reading to the end of the file keep every byte, line endings included.
    const std::string expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(actual, expected) << "differs from " << path;
}

}  // namespace testing_support
