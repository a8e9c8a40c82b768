// The built golden_cli with the [redact] and [redact.env] keys of golden_cli.toml: printed values
// matched by their placeholders, bless writing the placeholder and never the value, a secret kept
// out of every report, and a bad pattern stopping the run at its place. POSIX: the commands are
// the system's shell tools.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli_case_fixture.h"
#include "harness/file_io.h"
#include "harness/process.h"
#include "harness/temp_directory.h"
#include "harness/text.h"

namespace {

namespace fs = std::filesystem;

using golden_cli_test::CliRun;
using golden_cli_test::contains;

constexpr std::string_view secret = "hunter2-S3CRET";
const std::string sha = "0123456789abcdef0123456789abcdef01234567";

class GoldenCliRedact : public golden_cli_test::CliCase {
protected:
    GoldenCliRedact() : CliCase("golden_cli_redact_test.") {}

    void SetUp() override {
        CliCase::SetUp();
        if (HasFatalFailure()) return;
        write("golden_cli.toml",
              "shell = [\"sh\", \"-c\"]\n"
              "[redact]\n"
              "sha = \"[0-9a-f]{40}\"\n"
              "date = '\\d{4}-\\d\\d-\\d\\d'\n"
              "[redact.env]\n"
              "token = \"GL_REDACT_TOKEN\"\n");
    }

    // golden_cli --cases <cases> with `settings`, the secret in GL_REDACT_TOKEN and none of the
    // caller's GOLDEN_CLI_ settings.
    CliRun run(std::vector<std::pair<std::string, std::string>> settings = {}) const {
        golden_cli_test::Settings environment = {{"TMPDIR", (scratch_.path() / "tmp").string()},
                                                 {"GL_REDACT_TOKEN", std::string(secret)}};
        for (auto& setting : settings) environment.push_back(std::move(setting));
        return run_program(GL_GOLDEN_CLI, {"golden_cli", "--cases", cases().string()}, std::move(environment),
                           {"GOLDEN_CLI_ENV", "GOLDEN_CLI_JUNIT_FILE"});
    }
};

// A sha and a date in the output match %{sha} and %{date}; bless writes the placeholders where the
// transcript had something else, and the check then passes.
TEST_F(GoldenCliRedact, PrintedValuesMatchTheirPlaceholdersAndBlessWritesThem) {
    const std::string command = "$ printf 'commit %s\\nDate: %s\\n' " + sha + " 2026-12-18\n";
    write("log.transcript", command + "> commit %{sha}\n> Date: %{date}\n");
    const CliRun passing = run();
    EXPECT_EQ(passing.status, harness::ExitStatus::exited(0)) << passing.out << passing.err;

    write("log.transcript", command + "> commit old\n");
    const CliRun failing = run();
    EXPECT_EQ(failing.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(failing.out, "+ > commit %{sha}\n+ > Date: %{date}")) << failing.out;

    const CliRun blessed = run({{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    EXPECT_EQ(read("log.transcript"), command + "> commit %{sha}\n> Date: %{date}\n");
    EXPECT_EQ(run().status, harness::ExitStatus::exited(0));
}

// The secret's value, printed by the command and written in its command line, appears in no
// report and in no blessed file: each shows %{token}.
TEST_F(GoldenCliRedact, ASecretNeverAppearsInAReportOrABlessedFile) {
    write("secret.transcript",
          "$ echo \"key=$GL_REDACT_TOKEN\"; echo \"x${GL_REDACT_TOKEN}y\" >&2; exit 3\n> nothing\n"
          "$ echo " +
              std::string(secret) + " >/dev/null; false\n");
    const std::string junit = (scratch_.path() / "report.xml").string();
    for (const auto& settings : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {}, {{"GOLDEN_CLI_DIFF", "0"}}, {{"GOLDEN_CLI_JUNIT_FILE", junit}}}) {
        SCOPED_TRACE(settings.empty() ? "" : settings.front().first);
        const CliRun failing = run(settings);
        EXPECT_EQ(failing.status, harness::ExitStatus::exited(101));
        EXPECT_FALSE(contains(failing.out + failing.err, secret)) << failing.out << failing.err;
        EXPECT_TRUE(contains(failing.out, "$ echo %{token} >/dev/null; false")) << failing.out;
    }
    const auto report = harness::read_file(junit);
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(contains(harness::as_chars(*report), secret));
    EXPECT_TRUE(contains(harness::as_chars(*report), "%{token}"));
    const CliRun blessed = run({{"GOLDEN_CLI_BLESS", "1"}});
    EXPECT_EQ(blessed.status, harness::ExitStatus::exited(0)) << blessed.out << blessed.err;
    const std::string written = read("secret.transcript");
    EXPECT_FALSE(contains(written, "key=" + std::string(secret))) << written;
    EXPECT_TRUE(contains(written, "> key=%{token}\n! x%{token}y\n? 3\n")) << written;
}

// A pattern that does not compile stops the run before any case, at its value in the file.
TEST_F(GoldenCliRedact, ABadPatternStopsTheRunAtItsPlace) {
    write("sub/golden_cli.toml", "[redact]\nid = \"(x\"\n");
    write("sub/a.transcript", "$ touch %{cases}/ran\n");
    const CliRun bad = run();
    EXPECT_EQ(bad.status, harness::ExitStatus::exited(101));
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "error: " + (cases() / "sub/golden_cli.toml").string() +
                           ":2:6: expected a regular expression for the redaction id at byte 1 of its pattern: "
                           "missing ): (x\n");
    EXPECT_FALSE(fs::exists(cases() / "sub/ran"));
}

// The normalise keys end to end: CR LF read as LF, a path after %{home} with `\` read with `/`,
// and the program's name with .exe written kro%{exe}, which a command word also takes.
TEST_F(GoldenCliRedact, TheNormaliseKeysMakeThePrintedTextTheSameOnEveryPlatform) {
    const std::string transcript =
        "$ printf 'a\\r\\nkro.exe: b\\r\\n%s\\\\sub\\\\f.txt\\n' \"$HOME\"\n"
        "> a\n"
        "> kro%{exe}: b\n"
        "> %{home}/sub/f.txt\n"
        "$ echo tool%{exe}\n"
        "> tool\n";
    write("sub/golden_cli.toml", "program = \"" + std::string(GL_KRO) + "\"\n[normalise]\ncrlf = true\nexe = true\n");
    write("sub/portable.transcript", transcript);
    const CliRun passing = run();
    EXPECT_EQ(passing.status, harness::ExitStatus::exited(0)) << passing.out << passing.err;

    // Without them (their defaults) the CR stays, kro.exe is itself, and the separators still go.
    write("sub/golden_cli.toml", "program = \"" + std::string(GL_KRO) + "\"\n");
    const CliRun failing = run();
    EXPECT_EQ(failing.status, harness::ExitStatus::exited(101));
    EXPECT_TRUE(contains(failing.out, "+ >\\ a\\r\\n\n+ >\\ kro.exe: b\\r\\n\n  > %{home}/sub/f.txt")) << failing.out;
    EXPECT_TRUE(contains(failing.out, "- > tool\n+ > tool%{exe}")) << failing.out;
}

}  // namespace
