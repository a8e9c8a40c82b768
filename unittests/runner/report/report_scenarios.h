// The fixed event scripts that every writer is driven with, and which report each is shown in.
#pragma once

#include <string_view>
#include <vector>

#include "report_script.h"
#include "runner/run_options.h"

namespace report_test {

// One way to show a script: a format, with or without colour.
struct Variant {
    std::string_view label;  // part of the golden file name
    harness::ReportFormat format;
    bool colour;
    std::string_view extension;
};

inline constexpr Variant pretty{"pretty", harness::ReportFormat::Pretty, false, "txt"};
inline constexpr Variant pretty_colour{"pretty-colour", harness::ReportFormat::Pretty, true, "txt"};
inline constexpr Variant terse{"terse", harness::ReportFormat::Terse, false, "txt"};
inline constexpr Variant terse_colour{"terse-colour", harness::ReportFormat::Terse, true, "txt"};
inline constexpr Variant json{"json", harness::ReportFormat::Json, false, "jsonl"};
inline constexpr Variant junit{"junit", harness::ReportFormat::Junit, false, "xml"};

struct Scenario {
    std::string_view name;
    RunScript script;
    std::vector<Variant> variants;
};

// Every run scenario, each with the variants it has goldens for.
const std::vector<Scenario>& run_scenarios();

struct ListingScenario {
    std::string_view name;
    ListingScript script;
    std::vector<Variant> variants;  // never junit: the pretty writer lists for it
};

const std::vector<ListingScenario>& listing_scenarios();

}  // namespace report_test
