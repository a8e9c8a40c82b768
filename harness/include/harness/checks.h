// The checks a case body uses. A failed check throws CaseFailure with its message and the
// position of the check; only the case runner catches it. Actual values stand left, expected
// values right.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "harness/byte_list.h"
#include "harness/error.h"
#include "harness/expected.h"
#include "harness/source_location.h"
#include "harness/text.h"

namespace harness {

class CaseFailure : public std::exception {
public:
    CaseFailure(std::string message, SourceLocation location);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    const SourceLocation& location() const { return location_; }
    // A stack backtrace taken where the check failed, only when the backtrace setting asks.
    const std::string& backtrace() const { return backtrace_; }

private:
    std::string message_;
    SourceLocation location_;
    std::string backtrace_;
};

// Diagnostic renderings. A suite adds its own for its types, found by argument-dependent lookup.
inline std::string render_debug(std::string_view text) { return quoted_text(text); }
inline std::string render_debug(const std::string& text) { return quoted_text(text); }
inline std::string render_debug(const char* text) { return quoted_text(text); }
inline std::string render_debug(const Bytes& bytes) { return byte_list(bytes); }
inline std::string render_debug(std::error_code error) { return render_error(error); }
// An Error by its code (and its path, when it concerns a file), in the structured form of failure
// reports; its message is for error lines.
inline std::string render_debug(const Error& error) { return render_error(error); }
inline std::string render_debug(bool value) { return value ? "true" : "false"; }
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string render_debug(T value) {
    return std::to_string(value);
}

namespace detail {
// A value as the equality form shows it: its rendering, or a byte list still to be rendered. The
// lists of a large output mismatch run to hundreds of megabytes; they are written once, straight
// into the message.
struct DebugText {
    std::string text;
    std::optional<std::span<const std::uint8_t>> byte_list;
};
template <class T>
DebugText debug_text(const T& value) {
    return {render_debug(value), std::nullopt};
}
inline DebugText debug_text(const Bytes& bytes) { return {{}, std::span<const std::uint8_t>(bytes)}; }

// The equality form; with a wording when one is given.
std::string equality_message(std::optional<std::string_view> wording, const DebugText& left, const DebugText& right);
}  // namespace detail

// Plain form: stops the case with the text alone.
[[noreturn]] void fail(std::string message, SourceLocation location = SourceLocation::current());

// Condition form: stops with the wording when the condition is false.
inline void check(bool condition, std::string_view wording, SourceLocation location = SourceLocation::current()) {
    if (!condition) fail(std::string(wording), location);
}

// Equality form: when `actual == expected` is false, stops with
//     assertion `left == right` failed
//       left: <render_debug(actual)>
//      right: <render_debug(expected)>
template <class Actual, class Expected_>
void check_eq(const Actual& actual, const Expected_& expected, SourceLocation location = SourceLocation::current()) {
    if (!(actual == expected)) {
        fail(detail::equality_message(std::nullopt, detail::debug_text(actual), detail::debug_text(expected)),
             location);
    }
}

// Equality form with the case's wording after the head: "assertion `left == right` failed: <wording>".
template <class Actual, class Expected_>
void check_eq(const Actual& actual, const Expected_& expected, std::string_view wording,
              SourceLocation location = SourceLocation::current()) {
    if (!(actual == expected)) {
        fail(detail::equality_message(wording, detail::debug_text(actual), detail::debug_text(expected)), location);
    }
}

// Expect form: the case's wording, ": " and the error's rendering.
template <class T>
T expect(Expected<T> result, std::string_view wording, SourceLocation location = SourceLocation::current()) {
    if (!result) fail(std::string(wording) + ": " + render_debug(result.error()), location);
    return std::move(result).value();
}
inline void expect(std::error_code error, std::string_view wording,
                   SourceLocation location = SourceLocation::current()) {
    if (error) fail(std::string(wording) + ": " + render_error(error), location);
}
inline void expect(const Error& error, std::string_view wording, SourceLocation location = SourceLocation::current()) {
    if (error) fail(std::string(wording) + ": " + render_error(error), location);
}

// The fixed sentence of the set-up form.
inline constexpr std::string_view setup_failure_sentence = "a set-up step that had to succeed returned an error";

// Set-up form: a step that must not fail.
template <class T>
T expect_ok(Expected<T> result, SourceLocation location = SourceLocation::current()) {
    if (!result) {
        fail(std::string(setup_failure_sentence) + ": " + render_debug(result.error()), location);
    }
    return std::move(result).value();
}
inline void expect_ok(std::error_code error, SourceLocation location = SourceLocation::current()) {
    if (error) fail(std::string(setup_failure_sentence) + ": " + render_error(error), location);
}
inline void expect_ok(const Error& error, SourceLocation location = SourceLocation::current()) {
    if (error) fail(std::string(setup_failure_sentence) + ": " + render_error(error), location);
}

// The fixed sentence of the missing-value form.
inline constexpr std::string_view missing_value_sentence = "a value that had to be present was absent";

// Missing-value form: the value, or a stop with the fixed sentence.
template <class T>
T require(std::optional<T> value, SourceLocation location = SourceLocation::current()) {
    if (!value) fail(std::string(missing_value_sentence), location);
    return std::move(*value);
}
// Missing-value form with the case's wording alone.
template <class T>
T require(std::optional<T> value, std::string_view wording, SourceLocation location = SourceLocation::current()) {
    if (!value) fail(std::string(wording), location);
    return std::move(*value);
}

}  // namespace harness
