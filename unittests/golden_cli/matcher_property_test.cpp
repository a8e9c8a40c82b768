// The check, the diff and bless agree about every pair of a transcript and what its commands did,
// over a few thousand random pairs from a fixed seed: the transcripts mix every kind of piece, and
// the outputs are made near what they expect, so that about half of them match.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "golden_cli/notation.h"
#include "golden_cli/stream_alignment.h"
#include "golden_cli/text_regex.h"
#include "golden_cli/transcript_bless.h"
#include "golden_cli/transcript_diff.h"
#include "golden_cli/transcript_match.h"
#include "transcript_fixture.h"

namespace golden_cli {
namespace {

using testing_support::parsed;

class RandomPairs {
public:
    explicit RandomPairs(std::uint32_t seed) : random_(seed) {}

    // A transcript of one or two commands, each with a few pieces on each stream.
    std::string transcript() {
        std::string text;
        const int commands = pick(2) + 1;
        for (int command = 0; command < commands; ++command) {
            text += "$ run\n";
            for (const char tag : {'>', '!'}) {
                const int pieces = pick(tag == '>' ? 6 : 3);
                for (int i = 0; i < pieces; ++i) text += piece_line(tag) + "\n";
            }
            if (pick(3) == 0) text += "? 1\n";
        }
        return text;
    }

    // What a command printed: each piece printed as it expects, left out, changed, or with a line
    // of its own before it.
    std::string output_near(const std::vector<ExpectedPiece>& pieces) {
        std::string output;
        for (const ExpectedPiece& piece : pieces) {
            const int choice = pick(20);
            if (choice == 0) continue;
            if (choice == 1) output += short_text() + "\n";
            if (choice == 2) {
                output += short_text() + (pick(2) == 0 ? "\n" : "");
                continue;
            }
            switch (piece.kind) {
                case ExpectedKind::Line: output += piece.text + "\n"; break;
                case ExpectedKind::Pattern:
                    for (const char c : piece.text) output += c == '*' ? short_text() : std::string(1, c);
                    output += "\n";
                    break;
                case ExpectedKind::Regex: output += std::string(pick(3), 'a') + (pick(2) == 0 ? "b" : "") + "\n"; break;
                case ExpectedKind::AnyLines:
                    for (int i = pick(3); i > 0; --i) output += short_text() + "\n";
                    break;
                case ExpectedKind::Bytes: output += piece.text; break;
                case ExpectedKind::File: break;
            }
        }
        if (pick(4) == 0) output += short_text() + (pick(2) == 0 ? "\n" : "");
        return output;
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

private:
    std::string short_text() {
        static constexpr std::string_view texts[] = {"", "a", "b", "ab", "ba", "aab"};
        return std::string(texts[pick(6)]);
    }

    std::string piece_line(char tag) {
        static constexpr std::string_view lines[] = {
            " a",   " b",      " ab",   "",       "* a*", "* *b",   "* *",      "...",
            "\\ a", "\\ b\\n", "\\ ab", "\\ \\n", "\\ ",  "~ a*b?", "~ (a|b)+",
        };
        const int count = TextRegex::available() ? 15 : 13;
        return tag + std::string(lines[pick(count)]);
    }

    std::mt19937 random_;
};

bool shows_a_change(const std::string& diff) {
    std::size_t start = 0;
    while (start < diff.size()) {
        const std::size_t end = std::min(diff.find('\n', start), diff.size());
        const std::string_view line = std::string_view(diff).substr(start, end - start);
        if (line.starts_with("- ") || line.starts_with("+ ")) return true;
        start = end + 1;
    }
    return false;
}

bool keeps_everything(std::span<const ExpectedPiece> pieces, std::string_view printed) {
    for (const AlignmentStep& step : align_stream(pieces, printed)) {
        if (step.kind != StepKind::Keep) return false;
    }
    return true;
}

// The pair as a failure shows it, every byte visible.
std::string described(const std::string& text, const std::vector<CommandOutcome>& outcomes) {
    std::string description = "transcript:\n" + text;
    for (const CommandOutcome& outcome : outcomes) {
        description += "printed: stdout \"" + encode_escapes(outcome.standard_output) + "\", stderr \"" +
                       encode_escapes(outcome.standard_error) + "\", exit code " + std::to_string(outcome.exit_code) +
                       "\n";
    }
    return description;
}

TEST(MatcherProperty, CheckDiffAndBlessAgreeOnRandomPairs) {
    RandomPairs random(20261218);
    int matched = 0;
    constexpr int pairs = 3000;
    for (int pair = 0; pair < pairs; ++pair) {
        const std::string text = random.transcript();
        const Transcript transcript = parsed(text);
        std::vector<CommandOutcome> outcomes;
        for (const TranscriptCommand& command : transcript.commands) {
            outcomes.push_back({random.output_near(command.standard_output), random.output_near(command.standard_error),
                                random.pick(8) == 0 ? 1 - command.exit_code : command.exit_code});
        }
        SCOPED_TRACE(described(text, outcomes));

        bool all_match = true;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const TranscriptCommand& command = transcript.commands[i];
            const bool matches = command_matches(command, outcomes[i], {});
            all_match = all_match && matches;
            // The diff shows a change exactly when the check fails, and so does the alignment
            // that bless rebuilds a stream from.
            ASSERT_EQ(shows_a_change(command_diff(command, outcomes[i], {})), !matches) << "command " << i;
            for (const auto& [pieces, printed] : {std::pair{&command.standard_output, &outcomes[i].standard_output},
                                                  std::pair{&command.standard_error, &outcomes[i].standard_error}}) {
                ASSERT_EQ(keeps_everything(*pieces, *printed), stream_matches(*pieces, *printed, {}))
                    << "command " << i << ", stream \"" << encode_escapes(*printed) << "\"";
            }
        }
        matched += all_match ? 1 : 0;

        const BlessedTranscript blessed = bless_transcript(transcript, outcomes, {});
        if (all_match) {
            ASSERT_EQ(blessed.text, text) << "bless changed a transcript that matches";
        }
        const Transcript again = parsed(blessed.text);
        ASSERT_EQ(again.commands.size(), transcript.commands.size());
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            ASSERT_TRUE(command_matches(again.commands[i], outcomes[i], {})) << "blessed:\n" << blessed.text;
        }
    }
    // Both sides of each property are exercised.
    EXPECT_GT(matched, pairs / 10);
    EXPECT_LT(matched, pairs * 9 / 10);
}

}  // namespace
}  // namespace golden_cli
