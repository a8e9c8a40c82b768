/*
 * Builds the JUnit XML report in one of two forms, picked by which constructor made the writer. On
 * the console, on_run_started writes only the XML declaration, and on_run_ended writes the rest as
 * one single-line document, handed over piece by piece: the two start tags, each listed testcase,
 * then the closing part with a newline. For the file, on_run_ended gets the whole document from
 * junit_file_document and passes it to replace_file. A failed replace sets file_error_ and a
 * message naming the path and the setting. error() reports the console output's error when there
 * is a console, and the file's otherwise.
 */
#include "runner/report/junit_report.h"

#include <filesystem>

#include "harness/error.h"
#include "harness/file_io.h"
#include "harness/path_text.h"
#include "runner/report/time_text.h"
#include "runner/report/xml_writer.h"

namespace harness {
namespace {

// A one-line document whose attribute values keep their bytes as they are.
constexpr XmlLayout one_line{0, false};

// Every testcase element carries exactly these three attributes, in this order.
void add_testcase_attributes(XmlElement& testcase, const JunitName& name, std::string_view time) {
    testcase.attribute("classname", name.class_name).attribute("name", name.name).attribute("time", time);
}

// The testcase element of a result, or nothing for an ignored case; whether it wrote one.
bool write_testcase(XmlWriter& xml, const CompletedCase& result, bool show_output) {
    const CaseOutcome& outcome = result.outcome;
    // Ignored cases get no element at all, so the caller writes no piece for them.
    if (outcome.kind == OutcomeKind::Ignored) return false;
    XmlElement testcase(xml, "testcase");
    JunitName name = junit_name(result.test_case);
    // A benchmark's class gains a "benchmark::" prefix, so "a::b" becomes "benchmark::a::b". Its
    // time attribute is the summary's sum rather than exec_time. The element gets no failure or
    // output child.
    if (outcome.kind == OutcomeKind::Measured) {
        name.class_name = "benchmark::" + name.class_name;
        add_testcase_attributes(testcase, name, shortest_decimal(outcome.summary.sum));
        testcase.space_before_tag_end();
        return true;
    }
    // The time is exec_time in seconds, or 0 when the case has no measured time.
    add_testcase_attributes(testcase, name, shortest_decimal(seconds(result.exec_time.value_or(Duration::zero()))));
    // A passed case shows its output only when asked, a failed one always, and one over its time
    // limit never.
    bool output_shown = show_output;
    // A failure replaces show_output: a timeout hides the output and any other failure shows it.
    if (outcome.is_failure()) {
        const bool timed_out = outcome.kind == OutcomeKind::TimeLimitExceeded;
        XmlElement failure(xml, "failure");
        // Only a case that failed with a message gets the message attribute. A plain failure or a
        // timeout has only the type.
        if (outcome.kind == OutcomeKind::FailedWithMessage) failure.attribute("message", outcome.message);
        failure.attribute("type", timed_out ? "timeout" : "assert");
        output_shown = !timed_out;
    }
    // An empty output produces no system-out element, even when output is shown.
    if (output_shown && !result.output.empty()) XmlElement(xml, "system-out").cdata(result.output);
    return true;
}

}  // namespace

// Each constructor fills only one of console_ and file_, so this returns that target's error.
std::error_code JunitReport::error() const { return console_ ? console_->error() : file_error_; }

// The count and seed are unused, and the file form writes nothing until the run ends.
void JunitReport::on_run_started(std::size_t, std::optional<std::uint64_t>) {
    if (!console_) return;
    std::string declaration;
    // The declaration is built in a local string and then written without a flush.
    XmlWriter(declaration, one_line).declaration();
    console_->write(declaration);
}

void JunitReport::on_run_ended(const RunTally& tally, std::span<const CompletedCase> cases) {
    if (console_) write_console_document(tally, cases);
    if (file_) write_file(tally, cases);
}

void JunitReport::write_file(const RunTally& tally, std::span<const CompletedCase> cases) {
    const std::filesystem::path& path = file_->file.path;
    // The run time comes from the tally and falls back to zero when no time was measured.
    const std::string document = junit_file_document(file_->heading, cases, tally.exec_time.value_or(Duration::zero()));
    if (const std::error_code error = replace_file(path, document)) {
        file_error_ = error;
        // error_message() returns this text, which names the file's path and the setting that
        // asked for it.
        file_error_message_ = "could not write the JUnit file " + quoted_path(path) + " that " + file_->file.name +
                              " names: " + render_error_plain(error);
    }
}

void JunitReport::write_console_document(const RunTally& tally, std::span<const CompletedCase> cases) {
    // Each piece goes to the output as soon as it is complete.
    std::string piece;
    // Writes the bytes collected so far and empties the buffer, so the XmlWriter keeps appending
    // to the same string.
    const auto write_piece = [&] {
        console_->write(piece);
        piece.clear();
    };
    XmlWriter xml(piece, one_line);
    {
        // The braces bound these elements, so their closing tags land in piece before the final
        // newline.
        XmlElement suites(xml, "testsuites");
        XmlElement suite(xml, "testsuite");
        // The name, package, id and errors attributes are fixed, and only the three counts come
        // from the tally.
        suite.attribute("name", "test")
            .attribute("package", "test")
            .attribute("id", "0")
            .attribute("errors", "0")
            .attribute("failures", tally.failed)
            .attribute("tests", tally.total)
            .attribute("skipped", tally.ignored)
            .space_before_tag_end()
            .end_start_tag();
        // The first piece holds both start tags, closed by end_start_tag.
        write_piece();
        for (const CompletedCase& result : cases) {
            // A piece is written only when write_testcase produced an element, so an ignored case
            // causes no empty write.
            if (write_testcase(xml, result, show_output_)) write_piece();
        }
        // Empty system-out and system-err elements follow the cases.
        XmlElement(xml, "system-out");
        XmlElement(xml, "system-err");
    }
    // The newline ends the single-line document, so a line-buffered output shows it.
    piece += '\n';
    write_piece();
}

}  // namespace harness
