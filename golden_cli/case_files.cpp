#include "golden_cli/case_files.h"

#include <system_error>

#include "harness/path_text.h"
#include "harness/setting_value.h"

namespace golden_cli {

std::filesystem::path input_directory(const std::filesystem::path& transcript) {
    std::filesystem::path directory = transcript;
    directory.replace_extension(".in");
    return directory;
}

std::optional<std::string> copy_tree(const std::filesystem::path& from, const std::filesystem::path& into) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(from, fs::directory_options::none, error);
    if (error) return "cannot read " + harness::quoted_path(from) + ": " + error.message();
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return "cannot read " + harness::quoted_path(from) + ": " + error.message();
        const fs::path source = walk->path();
        const fs::path target = into / source.lexically_relative(from);
        const fs::file_status status = walk->symlink_status(error);
        if (error) return "cannot read " + harness::quoted_path(source) + ": " + error.message();
        if (fs::is_symlink(status)) {
            // As the link reads: a relative link still points within the copy, an absolute one
            // where it did, and neither is followed here.
            const fs::path link = fs::read_symlink(source, error);
            if (!error) {
                fs::remove(target, error);
                fs::create_symlink(link, target, error);
            }
        } else if (fs::is_directory(status)) {
            fs::create_directories(target, error);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
        } else {
            return "cannot copy " + harness::quoted_path(source) + ": it is neither a file, a directory nor a link";
        }
        if (error) return "cannot copy " + harness::quoted_path(source) + ": " + error.message();
    }
    if (error) return "cannot read " + harness::quoted_path(from) + ": " + error.message();
    return std::nullopt;
}

}  // namespace golden_cli
