// A value or the error that kept it from being made, returned instead of printing or throwing.
// OS and file code fails with an error code alone (the default); the harness's own readers of
// settings and command lines, and what a run stops on, fail with an Error (error.h), which adds the
// message to print. Swap for std::expected once the project moves to C++23.
#pragma once

#include <cassert>
#include <system_error>
#include <utility>
#include <variant>

namespace harness {

// E converts to true when it holds an error.
template <class T, class E = std::error_code>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {
        assert(static_cast<bool>(std::get<1>(state_)));
    }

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
