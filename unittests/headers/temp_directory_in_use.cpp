// harness/temp_directory.h alone: a directory of a case's own, its files, and its removal.
#include "harness/temp_directory.h"

#include <filesystem>

#include "headers_in_use.h"

std::string temp_directory_in_use() {
    std::filesystem::path made;
    {
        auto directory = harness::TempDirectory::create("headers_in_use.");
        if (!directory) return "not created";
        made = directory->path();
        if (directory->make_directories("notes")) return "no directory";
        if (directory->write_file("notes/a.txt", "text")) return "not written";
        if (!std::filesystem::is_regular_file(made / "notes" / "a.txt")) return "no file";
    }
    return std::filesystem::exists(made) ? "left behind" : "removed";
}
