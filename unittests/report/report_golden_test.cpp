// Every writer against its golden files, driven by the fixed scripts of report_scenarios.cpp.
#include <gtest/gtest.h>

#include <string>

#include "harness/report/make_report_formatter.h"
#include "report_scenarios.h"

namespace report_test {
namespace {

using namespace harness;

// A scenario "basic" with label "plain" and extension "txt" names "basic.plain.txt".
std::string golden_name(std::string_view scenario, const Variant& variant) {
    return std::string(scenario) + "." + std::string(variant.label) + "." + std::string(variant.extension);
}

TEST(ReportGoldens, RunsMatchTheirGoldenFiles) {
    for (const Scenario& scenario : run_scenarios()) {
        for (const Variant& variant : scenario.variants) {
            const std::string file_name = golden_name(scenario.name, variant);
            SCOPED_TRACE(file_name);
            // Both the console and the settings take the variant's colour, so coloured goldens
            // hold the console's markers.
            StringConsole console(variant.colour);
            const auto writer = make_report_formatter(variant.format, console.output(),
                                                      settings_for(scenario.script, variant.colour));
            // play must report nothing for a run to count before its text is compared.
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
            // Default settings are used because listings do not depend on a script's settings.
            ReportSettings settings;  // a listing writer: no colour, no width, one worker, no times
            const auto writer = make_report_formatter(variant.format, console.output(), settings);
            EXPECT_FALSE(play_listing(*writer, scenario.script));
            expect_golden(file_name, console.text());
        }
    }
}

// A colour-on writer on plain output writes the same bytes as a colour-off one.
TEST(ReportGoldens, ColourOnPlainOutputWritesNoMarkers) {
    for (const Scenario& scenario : run_scenarios()) {
        SCOPED_TRACE(std::string(scenario.name));
        for (const ReportFormat format : {ReportFormat::Pretty, ReportFormat::Terse}) {
            // Both consoles are plain; only the settings ask for colour, so any difference means
            // markers written to plain output.
            StringConsole coloured(false);
            StringConsole uncoloured(false);
            auto writer = make_report_formatter(format, coloured.output(), settings_for(scenario.script, true));
            ASSERT_FALSE(play(*writer, scenario.script));
            // A fresh writer is made for the second pass, so nothing from the coloured run carries
            // over.
            writer = make_report_formatter(format, uncoloured.output(), settings_for(scenario.script, false));
            ASSERT_FALSE(play(*writer, scenario.script));
            EXPECT_EQ(coloured.text(), uncoloured.text());
        }
    }
}

}  // namespace
}  // namespace report_test
