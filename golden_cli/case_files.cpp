/*
 * Handles the files a case uses around its transcript: the `.in` directory copied into a working
 * tree, the `.out` directory of expected files, and files a run leaves in its home directory.
 * copy_tree and new_file_problem walk or build trees without following links. expected_files and
 * home_tree_files list regular files as sorted, '/'-separated UTF-8 paths. expected_file_pieces
 * and expected_file_bytes turn an expected file into pieces and back again, and home_file reads
 * one file within a size limit.
 */
#include "golden_cli/case_files.h"

#include <algorithm>
#include <system_error>

#include "golden_cli/notation.h"
#include "golden_cli/text_regex.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "harness/setting_value.h"

namespace golden_cli {

std::filesystem::path input_directory(const std::filesystem::path& transcript) {
    std::filesystem::path directory = transcript;
    // "help.transcript" gives "help.in" in the same directory.
    directory.replace_extension(".in");
    return directory;
}

harness::Error copy_tree(const std::filesystem::path& from, const std::filesystem::path& into) {
    namespace fs = std::filesystem;
    std::error_code error;
    // With directory_options::none, a link to a directory is listed but not entered; it is then
    // recreated as a link.
    fs::recursive_directory_iterator walk(from, fs::directory_options::none, error);
    if (error) return harness::Error("cannot read " + harness::quoted_path(from) + ": " + error.message());
    // An error from increment is checked at the top of the next round, and again after the loop if
    // it ended the walk.
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return harness::Error("cannot read " + harness::quoted_path(from) + ": " + error.message());
        const fs::path source = walk->path();
        const fs::path target = into / source.lexically_relative(from);
        const fs::file_status status = walk->symlink_status(error);
        if (error) return harness::Error("cannot read " + harness::quoted_path(source) + ": " + error.message());
        if (fs::is_symlink(status)) {
            // As the link reads: a relative link still points within the copy, an absolute one
            // where it did, and neither is followed here.
            const fs::path link = fs::read_symlink(source, error);
            if (!error) {
                // Any existing target is removed first, because create_symlink does not replace
                // one.
                fs::remove(target, error);
                fs::create_symlink(link, target, error);
            }
        } else if (fs::is_directory(status)) {
            // Its parent is made already (the walk visits a directory before what it holds). Never
            // with its missing parents: an interrupt's clean-up may have removed `into` meanwhile,
            // and this must not make it again behind the clean-up's back.
            fs::create_directory(target, error);
        } else if (fs::is_regular_file(status)) {
            // Removed first: MinGW's copy_file refuses to overwrite a file even when asked to.
            fs::remove(target, error);
            if (!error) fs::copy_file(source, target, error);
        } else {
            return harness::Error("cannot copy " + harness::quoted_path(source) +
                                  ": it is neither a file, a directory nor a link");
        }
        // One check covers all three branches. A failed remove stops the copy, but removing a
        // target that does not exist is no error.
        if (error) return harness::Error("cannot copy " + harness::quoted_path(source) + ": " + error.message());
    }
    if (error) return harness::Error("cannot read " + harness::quoted_path(from) + ": " + error.message());
    return harness::Error::success();
}

std::filesystem::path output_directory(const std::filesystem::path& transcript) {
    std::filesystem::path directory = transcript;
    directory.replace_extension(".out");
    return directory;
}

harness::Expected<std::vector<std::string>> expected_files(const std::filesystem::path& directory) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // A missing `.out` directory, or a link in its place, yields an empty list rather than an
    // error.
    if (!fs::is_directory(fs::symlink_status(directory, error))) return files;
    fs::recursive_directory_iterator walk(directory, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        // Only regular files are listed; links and directories are skipped, and a status error
        // ends the loop through its condition.
        if (fs::is_regular_file(walk->symlink_status(error)) && !error) {
            files.push_back(harness::utf8_of(walk->path().lexically_relative(directory).generic_string()));
        }
    }
    if (error) return harness::Error("cannot read " + harness::quoted_path(directory) + ": " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

harness::Expected<std::vector<std::string>> home_tree_files(const std::filesystem::path& home,
                                                            std::string_view skipped) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(home, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const fs::file_status status = walk->symlink_status(error);
        if (error) break;
        // Only at depth 0: a top-level directory named `skipped` is not entered, while a deeper
        // one of that name is.
        if (walk.depth() == 0 && fs::is_directory(status) &&
            harness::utf8_of(walk->path().filename().generic_string()) == skipped) {
            walk.disable_recursion_pending();
        } else if (fs::is_regular_file(status)) {
            files.push_back(harness::utf8_of(walk->path().lexically_relative(home).generic_string()));
        }
    }
    if (error) return harness::Error("cannot read " + harness::quoted_path(home) + ": " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

harness::Error new_file_problem(const std::filesystem::path& directory, std::string_view relative) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path at = directory;
    fs::file_status status = fs::symlink_status(at, error);
    if (fs::is_symlink(status)) return harness::Error(harness::quoted_path(at) + " is a link");
    const fs::path names = harness::path_from_utf8(relative);
    // Moves one name at a time from `directory`, making each missing directory along the way and
    // refusing any link. The file it reaches therefore lies inside `directory` through real
    // directories only. For "a/b.txt", `directory` and then `a` are checked or made, and b.txt is
    // only checked to be absent or a regular file.
    for (auto name = names.begin(); name != names.end(); ++name) {
        const bool last = std::next(name) == names.end();
        // This runs for the directory that `at` names before stepping into it, so the last name is
        // never made.
        if (!fs::exists(status)) {
            fs::create_directory(at, error);
            if (error) return harness::Error("cannot make " + harness::quoted_path(at) + ": " + error.message());
        } else if (!fs::is_directory(status)) {
            return harness::Error(harness::quoted_path(at) + " is not a directory");
        }
        at /= *name;
        status = fs::symlink_status(at, error);
        if (fs::is_symlink(status)) return harness::Error(harness::quoted_path(at) + " is a link");
        if (last && fs::exists(status) && !fs::is_regular_file(status))
            return harness::Error(harness::quoted_path(at) + " is not a regular file");
    }
    return harness::Error::success();
}

std::vector<ExpectedPiece> expected_file_pieces(std::string_view bytes) {
    std::vector<ExpectedPiece> pieces;
    for (const std::string_view line : output_lines(bytes)) {
        ExpectedPiece piece;
        // `>...` stands for any lines, with or without its newline.
        if (line == ">...\n" || line == ">...") {
            piece.kind = ExpectedKind::AnyLines;
        } else if (line.substr(0, 3) == ">* " && line.back() == '\n' &&
                   is_plain_text(line.substr(0, line.size() - 1))) {
            piece.kind = ExpectedKind::Pattern;
            // The text is the line without its 3-byte marker and its newline: ">* x*y\n" gives
            // "x*y".
            piece.text = std::string(line.substr(3, line.size() - 4));
        } else if (line.substr(0, 3) == ">~ " && line.back() == '\n' &&
                   is_plain_text(line.substr(0, line.size() - 1)) &&
                   TextRegex::compile(line.substr(3, line.size() - 4)).has_value()) {
            // A regular-expression line, as in a transcript; one that does not compile is text.
            piece.kind = ExpectedKind::Regex;
            piece.text = std::string(line.substr(3, line.size() - 4));
        } else {
            // Anything else, including a marker line that is not plain text, is left to
            // piece_for_output_line.
            piece = piece_for_output_line(line);
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Reverses expected_file_pieces for the kinds that function makes; a File piece has no bytes of
// its own and adds nothing.
std::string expected_file_bytes(std::span<const ExpectedPiece> pieces) {
    std::string bytes;
    for (const ExpectedPiece& piece : pieces) {
        switch (piece.kind) {
            case ExpectedKind::Line: bytes += piece.text + "\n"; break;
            case ExpectedKind::Pattern: bytes += ">* " + piece.text + "\n"; break;
            case ExpectedKind::Regex: bytes += ">~ " + piece.text + "\n"; break;
            case ExpectedKind::AnyLines: bytes += ">...\n"; break;
            case ExpectedKind::Bytes: bytes += piece.text; break;
            case ExpectedKind::File: break;
        }
    }
    return bytes;
}

HomeFile home_file(const std::filesystem::path& home, std::string_view relative, std::uintmax_t max_bytes) {
    namespace fs = std::filesystem;
    fs::path file = home;
    std::error_code error;
    fs::file_status status;
    // Every step is checked with symlink_status, so a link anywhere on the path is refused, not
    // only at its end.
    for (const fs::path& name : harness::path_from_utf8(relative)) {
        file /= name;
        status = fs::symlink_status(file, error);
        if (!fs::exists(status)) return {std::nullopt, "is missing"};
        if (fs::is_symlink(status)) return {std::nullopt, "is a link, not a file"};
    }
    // If the loop never runs, `status` keeps its default and this check fails.
    if (!fs::is_regular_file(status)) return {std::nullopt, "is not a regular file"};
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return {std::nullopt, "cannot be read: " + error.message()};
    // The size is checked before reading, so a file over `max_bytes` is never loaded.
    if (size > max_bytes) return {std::nullopt, "is larger than " + std::to_string(max_bytes) + " bytes"};
    auto bytes = harness::read_file(file);
    if (!bytes) return {std::nullopt, "cannot be read: " + bytes.error().message()};
    // The reason is empty on success.
    return {std::string(harness::as_chars(*bytes)), ""};
}

}  // namespace golden_cli
