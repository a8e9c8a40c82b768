// Where a check is written, captured at the call site through a defaulted argument.
//
// The type is the library's own and the same for every compiler, because it appears in the
// signatures of the installed library: a library built by g++ links into a suite built by clang++
// and the other way round. Only the capture differs, and it happens in the suite's own code:
// std::source_location where the standard library has it (g++ 12), else the compiler's builtins
// (clang 14 with g++ 12's library). Each records the column its compiler gives a call.
#pragma once

#include <cstdint>

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace harness {

class SourceLocation {
public:
#if defined(__cpp_lib_source_location)
    static constexpr SourceLocation current(std::source_location at = std::source_location::current()) noexcept {
        return SourceLocation(at.file_name(), at.line(), at.column(), at.function_name());
    }
#else
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint_least32_t line = __builtin_LINE(),
                                            std::uint_least32_t column = __builtin_COLUMN(),
                                            const char* function = __builtin_FUNCTION()) noexcept {
        return SourceLocation(file, line, column, function);
    }
#endif

    constexpr SourceLocation() noexcept = default;
    constexpr SourceLocation(const char* file, std::uint_least32_t line, std::uint_least32_t column,
                             const char* function) noexcept
        : file_(file), line_(line), column_(column), function_(function) {}

    // The texts are the compiler's literals, alive for the whole program.
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
    const char* function_ = "";
};

}  // namespace harness
