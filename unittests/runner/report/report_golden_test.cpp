// Every writer against its golden files, driven by the fixed scripts of report_scenarios.cpp.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "report_scenarios.h"
#include "runner/report/make_report_formatter.h"

namespace report_test {
namespace {

using namespace harness;

// Joins scenario name, variant label and extension with dots, so a scenario "all_pass" with a
// variant labelled L and extension E gives "all_pass.L.E"; the run and listing tests name their
// golden files this way.
std::string golden_name(std::string_view scenario, const Variant& variant) {
    return std::string(scenario) + "." + std::string(variant.label) + "." + std::string(variant.extension);
}

// Each run scenario is played once for every variant it lists, into a fresh string console that is
// coloured or plain as the variant asks, with the settings the scenario's own script calls for.
TEST(ReportGoldens, RunsMatchTheirGoldenFiles) {
    for (const Scenario& scenario : run_scenarios()) {
        for (const Variant& variant : scenario.variants) {
            const std::string file_name = golden_name(scenario.name, variant);
            SCOPED_TRACE(file_name);
            StringConsole console(variant.colour);
            const auto writer = make_report_formatter(variant.format, console.output(), settings_for(scenario.script));
            // A run that returns an error stops this test before any comparison, so a golden is
            // only checked against a complete report.
            ASSERT_FALSE(play(*writer, scenario.script));
            expect_golden(file_name, console.text());
        }
    }
}

TEST(ReportGoldens, ListingsMatchTheirGoldenFiles) {
    for (const ListingScenario& scenario : listing_scenarios()) {
        for (const Variant& variant : scenario.variants) {
            const std::string file_name = golden_name(scenario.name, variant);
            SCOPED_TRACE(file_name);
            StringConsole console(false);
            ReportSettings settings;  // a listing writer: no colour, no width, one worker, no times
            const auto writer = make_report_formatter(variant.format, console.output(), settings);
            // EXPECT rather than ASSERT: the listing text is still compared with its golden even
            // when the listing returns an error.
            EXPECT_FALSE(play_listing(*writer, scenario.script));
            expect_golden(file_name, console.text());
        }
    }
}

// Colour only wraps text: a coloured report without its colour markers is the plain report.
TEST(ReportGoldens, AColouredReportIsThePlainReportWithColourAroundSomeText) {
    // Matches the colour markers of the coloured string console, a foreground marker with its
    // number and the reset marker, so that stripping them leaves only the report text.
    const std::regex marker("<fg [0-9]+>|<reset>");
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        for (const ReportFormat format : {ReportFormat::Pretty, ReportFormat::Terse}) {
            StringConsole coloured(true);
            StringConsole plain(false);
            // The same script is played twice, once into each console; assigning the second writer
            // to the same variable replaces the coloured one.
            auto writer = make_report_formatter(format, coloured.output(), settings_for(scenario.script));
            ASSERT_FALSE(play(*writer, scenario.script));
            writer = make_report_formatter(format, plain.output(), settings_for(scenario.script));
            ASSERT_FALSE(play(*writer, scenario.script));
            // Every run scenario must carry some colour in both console formats, so the stripped
            // comparison below can never pass merely because no colour was written.
            EXPECT_NE(coloured.text(), plain.text());
            EXPECT_EQ(std::regex_replace(coloured.text(), marker, ""), plain.text());
        }
    }
}

}  // namespace
}  // namespace report_test
