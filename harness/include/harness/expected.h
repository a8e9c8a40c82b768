// A value or the error that kept it from being made; what OS and file code returns instead of
// printing or throwing. Swap for std::expected once the project moves to C++23.
#pragma once

#include <cassert>
#include <system_error>
#include <utility>
#include <variant>

namespace harness {

template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(std::error_code error) : state_(std::in_place_index<1>, error) { assert(error); }

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(state_); }
    const T& value() const& { assert(has_value()); return std::get<0>(state_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    std::error_code error() const { assert(!has_value()); return std::get<1>(state_); }

private:
    std::variant<T, std::error_code> state_;
};

}  // namespace harness
