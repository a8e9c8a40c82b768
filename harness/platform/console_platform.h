// What the console output needs from the operating system: a console whose text attributes can
// be read and set, and the user's home directory for the terminfo search.
// console_platform_posix.cpp and console_platform_windows.cpp implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "harness/settings.h"

namespace harness::platform {

// The console behind standard output, whose colours are text attributes.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    // The current attribute word of the screen buffer; none when it cannot be read.
    virtual std::optional<std::uint16_t> text_attribute() = 0;
    // Sets the attribute word. A failure (standard output is a file or a pipe) is ignored.
    virtual void set_text_attribute(std::uint16_t attribute) = 0;
};

// The console of standard output; null on a platform without attribute consoles.
std::unique_ptr<ConsoleHost> make_console_host();

// The user's home directory, when one is known.
std::optional<std::filesystem::path> home_directory(const settings::Lookup& environment);

}  // namespace harness::platform
