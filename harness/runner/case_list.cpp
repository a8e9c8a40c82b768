/*
 * Turns each added description and body into a TestCase whose body is a BoundFn pairing
 * call_entry_body with the address of the entry's stored function. made_by_case_list recognises
 * such cases by that function pointer.
 */
#include "harness/case_list.h"

#include <utility>
#include <variant>

#include "runner/case_list_entry.h"

namespace harness {

namespace {

// data is the address of an Entry's body, as bound in add_body.
BodyResult call_entry_body(const void* data) { return (*static_cast<const std::function<BodyResult()>*>(data))(); }

}  // namespace

bool made_by_case_list(const TestCase& test_case) {
    const BoundFn* bound = std::get_if<BoundFn>(&test_case.body);
    // Only a BoundFn whose call is this file's function counts, so bound bodies made elsewhere are
    // rejected.
    return bound != nullptr && bound->call == call_entry_body;
}

void CaseList::add_body(CaseDescription description, std::function<BodyResult()> body) {
    Entry& entry = entries_.emplace_back(Entry{std::move(description), std::move(body)});
    const CaseDescription& held = entry.description;
    TestCase test_case;
    test_case.name = held.name;
    test_case.source_path = held.source_path;
    test_case.start_line = held.line;
    test_case.start_col = held.column;
    test_case.end_line = held.line;
    // The span stays on one line and ends after the name: column 5 with name "parse" gives 10.
    test_case.end_col = static_cast<std::uint32_t>(held.column + held.name.size());
    test_case.ignore = held.ignore;
    if (held.ignore_message) test_case.ignore_message = *held.ignore_message;
    test_case.expected_failure = {held.should_fail, held.should_fail_text};
    test_case.kind = held.kind;
    test_case.group = held.group;
    test_case.body = BoundFn{call_entry_body, &entry.body};
    cases_.push_back(test_case);
}

}  // namespace harness
