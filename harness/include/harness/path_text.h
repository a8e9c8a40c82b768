// Paths and UTF-8 text, the one conversion between them: std::filesystem takes narrow text in the
// system code page on Windows, so a path made from UTF-8 text goes through char8_t.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace harness {

std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text (a Windows path that holds an unpaired surrogate is not text; the
// standard library decides what such a path gives).
std::string utf8_of(const std::filesystem::path& path);

}  // namespace harness
