// libFuzzer target for compiled terminal descriptions: the input is a description file. A file
// that decodes is used as the console would use it: every colour and the reset written through a
// terminal, and every string capability expanded and stripped of its padding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "runner/console/terminfo_database.h"
#include "runner/console/terminfo_expand.h"
#include "runner/console/terminfo_padding.h"
#include "runner/console/terminfo_terminal.h"
#include "unittests/support/string_sink.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto description = harness::terminfo::decode(std::span<const std::uint8_t>(data, size));
    if (!description) return 0;
    require(!description->names.empty() || size > 0);
    for (const auto& [name, value] : description->numbers) require(value >= 0);

    harness::terminfo::StaticVariables statics;
    const harness::terminfo::Value parameters[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const auto& [name, capability] : description->strings) {
        auto expanded = harness::terminfo::expand(capability, parameters, statics);
        if (expanded) (void)harness::terminfo::without_padding(*expanded);
    }

    std::string written;
    harness::TerminfoTerminal terminal(std::move(description).value(), std::make_unique<harness::StringSink>(written));
    for (unsigned colour = 0; colour < 16; ++colour) {
        written.clear();
        auto applied = terminal.set_foreground(static_cast<harness::TerminalColour>(colour));
        require(!applied || *applied || written.empty());
    }
    written.clear();
    (void)terminal.reset_colours();
    // What a console writes never carries a padding request that tputs would take out.
    require(harness::terminfo::without_padding(written) == written);
    return 0;
}
