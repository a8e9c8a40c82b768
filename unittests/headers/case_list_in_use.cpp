// harness/case_list.h alone: cases made at run time, one per row.
#include "harness/case_list.h"

#include "headers_in_use.h"

std::string case_list_in_use() {
    harness::CaseList list;
    for (std::uint32_t line : {2u, 3u}) {
        harness::CaseDescription description;
        description.name = "row_" + std::to_string(line);
        description.source_path = "table.txt";
        description.line = line;
        description.column = 1;
        // Row 2 gets a body that returns nothing and row 3 one that returns a BodyResult, so add
        // is used with both kinds of body.
        if (line == 2) {
            list.add(std::move(description), [] {});
        } else {
            list.add(std::move(description), []() -> harness::BodyResult { return std::nullopt; });
        }
    }
    std::string text;
    for (const harness::TestCase& test_case : list.cases()) {
        // Each case adds "name@line ", trailing space included, giving "row_2@2 row_3@3 " for the
        // two rows.
        text += std::string(test_case.name) + "@" + std::to_string(test_case.start_line) + " ";
    }
    return text;
}
