// Whether the file system under a test can hold a given file name at all: Wine keeps Windows file
// names in UTF-8 on the host's file system, where a name with an unpaired UTF-16 surrogate cannot
// be made, while Windows itself can make it.
#pragma once

#include <filesystem>
#include <fstream>
#include <system_error>

namespace harness::testing {

// Makes and removes a file of that name; false when it cannot be made.
inline bool can_make_file_named(const std::filesystem::path& file) {
    bool made = false;
    {
        std::ofstream probe(file, std::ios::binary);
        made = probe.good();
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return made;
}

}  // namespace harness::testing
