// A value or the error that kept it from being made, returned instead of printing or throwing:
// Expected<T> holds a value or an Error, a code for the caller to classify and a message to print.
// The platform layer returns them too and sits below the renderings (error.h), so an Error made of
// a code alone keeps no text: message() renders it in error.cpp when asked. Swap Expected for
// std::expected once the project moves to C++23.
#pragma once

#include <cassert>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace harness {

// An error and what to tell the person running the suite about it: a code that classifies it (the
// operating system's, HarnessErrc or a reader's own; error.h), and the message, which callers
// print after "error: ". A default-made Error holds no error, as an empty std::error_code does: an
// operation that gives back nothing else returns one, and converting it to bool says whether it
// failed.
class [[nodiscard]] Error {
public:
    Error() = default;
    // `code` is not empty.
    Error(std::error_code code, std::string message) : code_(code), message_(std::move(message)) { assert(code_); }
    // The code alone; its message is the code's plain text (render_error_plain).
    explicit Error(std::error_code code) : code_(code) { assert(code_); }
    // A message without a code of its own: HarnessErrc::Failed.
    explicit Error(std::string message);

    explicit operator bool() const { return static_cast<bool>(code_); }
    std::error_code code() const { return code_; }
    // Empty when there is no error.
    std::string message() const;

private:
    std::error_code code_;
    std::string message_;  // empty for an error known by its code alone
};

// E converts to true when it holds an error.
template <class T, class E = Error>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {
        assert(static_cast<bool>(std::get<1>(state_)));
    }
    // A failure known by its code alone, as the system layer reports one: Error(code), made without
    // text. `code` is not empty.
    Expected(std::error_code code) requires std::is_same_v<E, Error> : Expected(Error(code)) {}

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

    const E& error() const {
        assert(!has_value());
        return std::get<1>(state_);
    }

private:
    std::variant<T, E> state_;
};

}  // namespace harness
