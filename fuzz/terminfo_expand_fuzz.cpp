// libFuzzer target for the terminfo(5) parameter language and padding. Input layout: up to nine
// parameters as 4-byte little-endian numbers (as many as the first byte's low nibble says, at
// most nine; bit 4 makes the first a string instead, taken up to a NUL), then the capability.
// The expansion runs twice over one set of static variables, as a terminal does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness/error.h"
#include "runner/console/terminfo_expand.h"
#include "runner/console/terminfo_padding.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<harness::terminfo::Value> parameters;
    if ((data[0] & 0x10) != 0) {
        const std::size_t end = rest.find('\0');
        parameters.emplace_back(std::string(rest.substr(0, end)));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    const std::size_t count = data[0] & 0x0f;
    for (std::size_t i = 0; parameters.size() < 9 && i < count && rest.size() >= 4; ++i) {
        std::uint32_t value = 0;
        for (int b = 3; b >= 0; --b)
            value = (value << 8) | static_cast<unsigned char>(rest[static_cast<std::size_t>(b)]);
        parameters.emplace_back(static_cast<std::int32_t>(value));
        rest.remove_prefix(4);
    }

    harness::terminfo::StaticVariables statics;
    for (int round = 0; round < 2; ++round) {
        auto expanded = harness::terminfo::expand(rest, parameters, statics);
        if (!expanded) {
            require(expanded.error().code() ==
                    harness::terminfo::make_error_code(harness::terminfo::TerminfoErrc::Expansion));
            continue;
        }
        const std::string stripped = harness::terminfo::without_padding(*expanded);
        require(stripped.size() <= expanded->size());
    }
    const std::string stripped = harness::terminfo::without_padding(rest);
    require(stripped.size() <= rest.size());
    // Text without a '$' has nothing to take out.
    if (rest.find('$') == std::string_view::npos) require(stripped == rest);
    return 0;
}
