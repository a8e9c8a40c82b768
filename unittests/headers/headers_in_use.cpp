// Runs each header's use and compares what it returns; exits non-zero on the first difference.
#include <cstdio>
#include <string>

#include "headers_in_use.h"

int main() {
    struct Row {
        const char* header;
        std::string actual;
        std::string expected;
    };
    // Each row pairs a header with its function's result and the exact text expected; for example,
    // 2500 ms must be written as "2.5 s".
    const Row rows[] = {
        {"harness/case_list.h", case_list_in_use(), "row_2@2 row_3@3 "},
        {"harness/checks.h", checks_in_use(), "assertion `left == right` failed: the sum"},
        {"harness/golden.h", golden_in_use(), "kro live, 2.5 s"},
        {"harness/process.h", process_in_use(), "/bin/kro \"a b\" \"\" runs"},
        {"harness/temp_directory.h", temp_directory_in_use(), "removed"},
        {"harness/text.h", text_in_use(), "\"a\\tb\" \\x1b a+b+c 42"},
    };
    int status = 0;
    // All rows are compared and each mismatch is printed; status only moves from 0 to 1, so one
    // difference is enough to fail the run.
    for (const Row& row : rows) {
        if (row.actual != row.expected) {
            std::printf("%s: \"%s\", expected \"%s\"\n", row.header, row.actual.c_str(), row.expected.c_str());
            status = 1;
        }
    }
    return status;
}
