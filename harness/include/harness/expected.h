// A value or the error that kept it from being made, returned instead of printing or throwing:
// Expected<T> holds a value or an Error, a code for the caller to classify and a message to print.
// The platform layer returns them too and sits below the renderings (error.h), so an Error made of
// a code alone keeps no text: message() renders it in error.cpp when asked. That and the Error made
// of a message alone live in error.cpp; everything else here is header-only, which lets a program
// that does not link the harness (the stand-in tool) use Errors made of codes.
// Swap Expected for std::expected once the project moves to C++23.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace harness {

class ErrorSuccess;

// Where in a text a reader of it found an error: the line, counted from 1 (0 for a text read as a
// single line, such as one command line or one pattern), and the byte offset in that line, counted
// from 0.
struct TextPlace {
    std::uint32_t line = 0;
    std::size_t offset = 0;
    friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// An error and what to tell the person running the suite about it: a code that classifies it (the
// operating system's, HarnessErrc or a reader's own; error.h), the message, which callers print
// after "error: ", and where it lies when that is known: the file or directory it concerns, or the
// place in the text that was read. An operation that gives back nothing else returns an Error, and
// Error::success() when it did not fail; converting it to bool says whether it failed. Only
// success() makes an Error without an error.
class [[nodiscard]] Error {
public:
    static ErrorSuccess success();

    // `code` is not empty.
    Error(std::error_code code, std::string message) : code_(code), message_(std::move(message)) { assert(code_); }
    // The code alone; its message is the code's plain text (render_error_plain).
    explicit Error(std::error_code code) : code_(code) { assert(code_); }
    // A message without a code of its own: HarnessErrc::Failed.
    explicit Error(std::string message);

    // An error about one file or directory: the code and the path it concerns. `code` is not empty.
    static Error at_path(std::filesystem::path path, std::error_code code) {
        Error error(code);
        error.where_ = std::make_shared<const Where>(Where{std::move(path), std::nullopt});
        return error;
    }

    // The same error, found at `place` in the text that was read.
    Error at(TextPlace place) && {
        where_ = std::make_shared<const Where>(Where{path(), place});
        return std::move(*this);
    }

    explicit operator bool() const { return static_cast<bool>(code_); }
    std::error_code code() const { return code_; }
    // Empty when there is no error.
    std::string message() const;
    // The file or directory the error concerns; empty when it concerns none.
    const std::filesystem::path& path() const { return where_ ? where_->path : nowhere().path; }
    // Where in the text that was read the error lies; none when it was not found in a text.
    const std::optional<TextPlace>& place() const { return where_ ? where_->place : nowhere().place; }

protected:
    // No error: only ErrorSuccess makes one.
    Error() = default;

private:
    // The path and the place, which few errors have: kept apart and shared between copies, so that
    // an Error, returned for every line a reader reads, stays small and cheap to make and end.
    struct Where {
        std::filesystem::path path;
        std::optional<TextPlace> place;
    };
    static const Where& nowhere() {
        static const Where none;
        return none;
    }

    std::error_code code_;
    std::string message_;                 // empty for an error known by its code alone
    std::shared_ptr<const Where> where_;  // none: no path and no place
};

// The Error of an operation that did not fail, as Error::success() returns it. Its own type, so that
// an Expected refuses it when it is compiled: an Expected holds a value or an error, never a success.
class [[nodiscard]] ErrorSuccess final : public Error {
public:
    ErrorSuccess() = default;
};

inline ErrorSuccess Error::success() { return {}; }

// A value of type T or the Error that kept it from being made.
template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // `error` holds an error.
    Expected(Error error) : state_(std::in_place_index<1>, std::move(error)) {
        assert(static_cast<bool>(std::get<1>(state_)));
    }
    // A success is not an error: return the value instead.
    Expected(ErrorSuccess) = delete;
    // A failure known by its code alone, as the system layer reports one: Error(code), made without
    // text. `code` is not empty.
    Expected(std::error_code code) : Expected(Error(code)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& {
        assert(!has_value());
        return std::get<1>(state_);
    }
    Error&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(state_));
    }

private:
    std::variant<T, Error> state_;
};

}  // namespace harness
