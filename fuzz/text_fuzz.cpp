// libFuzzer target for the decoding of captured output and the integer parsing of golden exit
// codes: the lossy UTF-8 text view, the trimming of Unicode white space and the 32-bit and 64-bit
// decimal readers, each checked against what it promises.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "harness/text.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The plain reading of a decimal number with an optional sign ('-' only where the type is
// signed), for comparison: digits only after the sign, and the value within the type.
template <class T>
bool reference_parse(std::string_view text, T& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (std::is_signed_v<T> && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    if constexpr (std::is_signed_v<T>) {
        const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
        if (magnitude > limit) return false;
        value = static_cast<T>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    } else {
        value = magnitude;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string decoded = harness::utf8_lossy(text);
    require(harness::is_valid_utf8(decoded));
    if (harness::is_valid_utf8(text)) require(decoded == text);
    require(harness::utf8_lossy(decoded) == decoded);

    const std::string_view trimmed = harness::trim_unicode_whitespace(text);
    require(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
    require(harness::trim_unicode_whitespace(trimmed) == trimmed);

    const auto number = harness::parse_i32(trimmed);
    std::int32_t expected32 = 0;
    require(number.has_value() == reference_parse(trimmed, expected32));
    if (number) require(*number == expected32);

    const auto unsigned_number = harness::parse_u64(text);
    std::uint64_t expected64 = 0;
    require(unsigned_number.has_value() == reference_parse(text, expected64));
    if (unsigned_number) require(*unsigned_number == expected64);

    (void)harness::quoted_text(text);
    return 0;
}
