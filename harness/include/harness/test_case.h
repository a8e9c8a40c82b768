// One registered case of a suite and the constructors with which a suite declares them. The
// harness never changes a registry; selection works on copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "harness/source_location.h"

namespace harness {

class Bencher;

// What a body hands back: nothing when it passed, or a failure text. A body may also stop by
// throwing (a failed check throws CaseFailure).
using BodyResult = std::optional<std::string>;
using TestFn = BodyResult (*)();
using BenchFn = BodyResult (*)(Bencher&);

// A test whose function reads data of its own: runs `call(data)`. The data outlives the registry
// that holds the case (case_list.h builds such cases at run time and owns their data).
struct BoundFn {
    BodyResult (*call)(const void* data) = nullptr;
    const void* data = nullptr;
};

// Selects the time thresholds that apply to a case.
enum class CaseKind { Unit, Integration, Documentation, Unknown };

// How a failure of the body is judged.
enum class ShouldFail { No, Yes, YesWithText };

struct ExpectedFailure {
    ShouldFail mode = ShouldFail::No;
    std::string_view text;  // the substring a failure text must hold, for YesWithText
};

struct TestCase {
    std::string_view name;
    bool ignore = false;
    std::optional<std::string_view> ignore_message;
    std::string_view source_path;  // relative to the project root, backslash-separated
    std::uint32_t start_line = 0;
    std::uint32_t start_col = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_col = 0;
    ExpectedFailure expected_failure;
    bool compile_fail = false;
    bool build_only = false;
    CaseKind kind = CaseKind::Unknown;
    // Benchmark entries' names are padded on the right in the pretty report.
    bool pad_name = false;
    std::variant<TestFn, BenchFn, BoundFn> body = TestFn{};
    // The class the JUnit file files the case under, where CI views group cases; empty: the
    // suite's name.
    std::string_view group;

    bool is_benchmark() const { return std::holds_alternative<BenchFn>(body); }
};

// Adapts a case function that returns nothing: returning means it passed.
template <void (*Case)()>
BodyResult returning() {
    Case();
    return std::nullopt;
}

// A case whose name is declared at column 4 of `line` in `source_path`, as every case of a
// suite laid out like `fn name() {` is.
constexpr TestCase integration_test(std::string_view name, std::string_view source_path, std::uint32_t line,
                                    TestFn body) {
    TestCase result;
    result.name = name;
    result.source_path = source_path;
    result.start_line = line;
    result.start_col = 4;
    result.end_line = line;
    result.end_col = static_cast<std::uint32_t>(4 + name.size());
    result.kind = CaseKind::Integration;
    result.body = body;
    return result;
}

// The line on which a case function is defined, carried by the type of its one parameter, so
// that a registry takes each position from the definition: a suite defines its cases as
// `void name(harness::DefinedOnLine<__LINE__> = {})` (through a macro of its own, since only a
// macro names the line it stands on) and registers them with defined_case.
template <std::uint32_t Line>
struct DefinedOnLine {};

namespace detail {
template <std::uint32_t Line>
constexpr std::uint32_t defining_line(void (*)(DefinedOnLine<Line>)) {
    return Line;
}
template <auto Case>
BodyResult call_defined() {
    Case({});
    return std::nullopt;
}
}  // namespace detail

// An integration test run by `Case`, a function `void (DefinedOnLine<Line>)`, named `name`, with
// the position of its definition: line `Line` of `source_path`, the name starting at
// `name_column` (the suite's layout decides the column).
template <auto Case>
constexpr TestCase defined_case(std::string_view name, std::string_view source_path, std::uint32_t name_column) {
    TestCase result = integration_test(name, source_path, detail::defining_line(Case), detail::call_defined<Case>);
    result.start_col = name_column;
    result.end_col = static_cast<std::uint32_t>(name_column + name.size());
    return result;
}

// A case declared where this is called: the position is the caller's line and column, the path
// the caller's file as the compiler names it. For suites that declare cases in any layout.
constexpr TestCase case_here(std::string_view name, TestFn body, SourceLocation at = SourceLocation::current()) {
    TestCase result;
    result.name = name;
    result.source_path = at.file_name();
    result.start_line = static_cast<std::uint32_t>(at.line());
    result.start_col = static_cast<std::uint32_t>(at.column());
    result.end_line = result.start_line;
    result.end_col = static_cast<std::uint32_t>(result.start_col + name.size());
    result.kind = CaseKind::Integration;
    result.body = body;
    return result;
}

}  // namespace harness
