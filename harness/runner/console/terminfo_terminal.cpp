// Colour by terminfo: "setaf" for the foreground, "sgr0"/"sgr"/"op" for the reset.
#include "runner/console/terminfo_terminal.h"

#include "runner/console/terminfo_padding.h"

namespace harness {

std::uint32_t terminfo_colour_count(const terminfo::Description& description) {
    // Both colour strings are required even though only setaf is written: a description lacking
    // either offers no colours, whatever its colors number says.
    if (!description.string("setaf") || !description.string("setab")) return 0;
    return static_cast<std::uint32_t>(description.number("colors").value_or(0));
}

// colour_count_ is derived from description_, which the member order initialises first, so the
// moved-in description is the one counted.
TerminfoTerminal::TerminfoTerminal(terminfo::Description description, std::unique_ptr<OutputSink> sink)
    : description_(std::move(description)),
      sink_(std::move(sink)),
      colour_count_(terminfo_colour_count(description_)) {}

std::error_code TerminfoTerminal::write(std::string_view bytes) { return sink_->write(bytes); }

std::error_code TerminfoTerminal::flush() { return sink_->flush(); }

Expected<bool> TerminfoTerminal::set_foreground(TerminalColour colour) {
    std::uint32_t number = colour;
    // Example with 8 colours: colour 12 becomes 4 and is written. With 16 colours it stays 12.
    // With 0 colours it becomes 4 and is then refused below.
    if (number >= 8 && number <= 15 && number >= colour_count_) number -= 8;
    if (number >= colour_count_) return false;
    const terminfo::Value parameter = static_cast<std::int32_t>(number);
    return write_expanded(*description_.string("setaf"), {&parameter, 1});
}

Expected<bool> TerminfoTerminal::reset_colours() {
    for (const char* name : {"sgr0", "sgr", "op"}) {
        if (const std::string* capability = description_.string(name)) {
            return write_expanded(*capability, {});
        }
    }
    return false;
}

Expected<bool> TerminfoTerminal::write_expanded(const std::string& capability,
                                                std::span<const terminfo::Value> parameters) {
    // statics_ is shared by every expansion on this terminal, so static variables set by one
    // capability are seen by later ones.
    auto bytes = terminfo::expand(capability, parameters, statics_);
    if (!bytes) return bytes.error();
    // A console report never needs pad characters: the delays are dropped, not written as text.
    if (auto error = sink_->write(terminfo::without_padding(*bytes))) return error;
    return true;
}

}  // namespace harness
