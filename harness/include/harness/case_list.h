// Cases made at run time: a table of rows or a directory of files becomes cases, each running a
// function with data of its own. A CaseList owns the cases' names, positions and bodies; the
// registry it hands to run_harness stays valid while the list lives and no case is added.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/test_case.h"

namespace harness {

// What a case made at run time says about itself; TestCase describes each field.
struct CaseDescription {
    std::string name;
    std::string source_path;  // as failure positions name it: the file the case comes from
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool ignore = false;
    std::optional<std::string> ignore_message;
    ShouldFail should_fail = ShouldFail::No;
    std::string should_fail_text;  // for ShouldFail::YesWithText
    CaseKind kind = CaseKind::Integration;
    std::string group;  // the JUnit file's classname; empty: the suite's name
};

class CaseList {
public:
    CaseList() = default;
    // The cases point into the list's own storage, so it is neither copied nor moved.
    CaseList(const CaseList&) = delete;
    CaseList& operator=(const CaseList&) = delete;

    // Adds a case that runs `body`, a callable taking no arguments. One that returns BodyResult
    // passes by returning nothing; one that returns void passes by returning. Either fails as any
    // case does by a failed check or a throw.
    template <class Body>
    void add(CaseDescription description, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            add_body(std::move(description), [body = std::move(body)]() mutable -> BodyResult {
                body();
                return std::nullopt;
            });
        } else {
            add_body(std::move(description), std::function<BodyResult()>(std::move(body)));
        }
    }

    // The registry, in the order the cases were added.
    std::span<const TestCase> cases() const { return cases_; }

private:
    void add_body(CaseDescription description, std::function<BodyResult()> body);

    struct Entry {
        CaseDescription description;
        std::function<BodyResult()> body;
    };
    std::deque<Entry> entries_;  // a deque keeps each entry in place as entries are added
    std::vector<TestCase> cases_;
};

}  // namespace harness
