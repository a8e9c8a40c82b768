// For the tests that hand written reports to their outside readers (jq, xmllint, the Python JUnit
// reader): a scratch directory of the test's own and a way to run a reader with its output in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace report_test {

// A fresh directory of the test's own, removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("gl_report_tests_" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path write(const std::string& name, const std::string& contents) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    std::string read(const std::string& name) const { return read_path(path_ / name); }
    static std::string read_path(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The names in the directory, in the order the system lists them.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs a program with arguments (each single-quoted; none of ours holds a quote), its standard
// output into a file of the scratch directory and its standard error into the same name with
// ".err" appended. Returns the exit status.
inline int run(const ScratchDirectory& scratch, const std::vector<std::string>& arguments,
               const std::string& stdout_name) {
    std::string command;
    for (const std::string& argument : arguments) command += "'" + argument + "' ";
    const std::string out = (scratch.path() / stdout_name).string();
    command += "> '" + out + "' 2> '" + out + ".err'";
    return std::system(command.c_str());
}

}  // namespace report_test
