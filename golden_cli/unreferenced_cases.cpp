#include "golden_cli/unreferenced_cases.h"

#include "golden_cli/transcript.h"

namespace golden_cli {

bool could_be_referenced(const std::filesystem::path& file) {
    const std::filesystem::path extension = file.extension();
    return extension != ".transcript" && extension != ".md" && file.filename() != config_file_name;
}

void watch_unreferenced(harness::GoldenSuite& suite, const CliOptions& options, harness::SuiteHooks& own) {
    suite.set_reference_scope({options.case_directories, could_be_referenced});
    if (!options.unreferenced) return;
    own.prepare = [&suite, mode = *options.unreferenced,
                   then = std::move(own.prepare)](const harness::settings::Lookup& lookup) {
        harness::GoldenSettings settings = suite.settings();
        settings.unreferenced = mode;
        suite.install(settings);
        return then ? then(lookup) : harness::Error();
    };
}

}  // namespace golden_cli
