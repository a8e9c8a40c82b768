// Golden files of the project's own tests: a text compared byte for byte with a file, which
// UPDATE_GOLDENS=1 rewrites from the text instead (review its diff before committing it).
#pragma once

#include <filesystem>
#include <string_view>

namespace testing_support {

// Fails the calling test when the file is missing or differs from `actual`.
void expect_matches_golden_file(const std::filesystem::path& path, std::string_view actual);

}  // namespace testing_support
