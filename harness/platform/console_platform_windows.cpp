// Windows: the console screen buffer behind the standard output handle; the home directory from
// %USERPROFILE%.
#include <windows.h>

#include <string>

#include "harness/path_text.h"
#include "platform/console_platform.h"
#include "platform/system.h"

namespace harness::platform {
namespace {

class WindowsConsoleHost final : public ConsoleHost {
public:
    std::optional<std::uint16_t> text_attribute() override {
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output == nullptr || output == INVALID_HANDLE_VALUE) return std::nullopt;
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(output, &info)) return std::nullopt;
        return static_cast<std::uint16_t>(info.wAttributes);
    }

    void set_text_attribute(std::uint16_t attribute) override {
        HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
        // Fails when standard output is no console (a file, a pipe); colour never breaks a report.
        (void)SetConsoleTextAttribute(output, static_cast<WORD>(attribute));
    }
};

}  // namespace

// A console host is always made: when the screen buffer cannot be read, the terminal starts from
// white on black and its attribute changes fail silently.
std::unique_ptr<ConsoleHost> make_console_host() { return std::make_unique<WindowsConsoleHost>(); }

std::optional<std::filesystem::path> home_directory(const settings::Lookup& environment) {
    auto profile = environment("USERPROFILE");
    if (!profile || profile->empty()) return std::nullopt;
    return path_from_utf8(*profile);
}

}  // namespace harness::platform
