/*
 * Splits a command line into words without running a shell. Splitter walks the line byte by byte
 * and records for each word how many leading bytes were unquoted. It stops with a byte-offset
 * error at an unclosed quote, a trailing backslash, or syntax a shell would act on. split_command
 * then peels leading NAME=value words off as environment assignments, using that unquoted prefix,
 * and requires a program word after them.
 */
#include "golden_cli/shell_words.h"

#include <optional>

namespace golden_cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_operator(char c) {
    // *, ? and [ are absent from this set, so glob characters pass through as text.
    constexpr std::string_view operators = "|&;<>()$`";
    return operators.find(c) != std::string_view::npos;
}

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

struct Word {
    std::string text;
    // How many leading bytes of `text` were written unquoted and unescaped: an assignment's name
    // and `=` must be among them.
    std::size_t plain_prefix = 0;
};

class Splitter {
public:
    explicit Splitter(std::string_view line) : line_(line) {}

    // Blanks are skipped before each word, so an empty or all-blank line gives no words.
    harness::Expected<std::vector<Word>> words() {
        std::vector<Word> words;
        while (true) {
            while (at_ < line_.size() && is_blank(line_[at_])) ++at_;
            if (at_ == line_.size()) return words;
            Word word;
            if (harness::Error error = read_word(word)) return error;
            words.push_back(std::move(word));
        }
    }

private:
    // A word runs until an unquoted blank, and quoted parts join the text around them; for
    // example, a'b c'd gives the single word "ab cd".
    harness::Error read_word(Word& word) {
        const std::size_t start = at_;
        // plain turns false at the first quote or backslash and never turns back, so plain_prefix
        // stops growing there. For example, A="x" has prefix 2, while B"="x has prefix 1.
        bool plain = true;
        while (at_ < line_.size() && !is_blank(line_[at_])) {
            const char c = line_[at_];
            if (c == '\'') {
                plain = false;
                const std::size_t close = line_.find('\'', at_ + 1);
                if (close == std::string_view::npos) return error(at_, "expected a closing ' for this quote");
                // Single quotes keep every byte between them, backslashes included.
                word.text.append(line_.substr(at_ + 1, close - at_ - 1));
                at_ = close + 1;
            } else if (c == '"') {
                plain = false;
                if (harness::Error failure = read_double_quoted(word)) return failure;
            } else if (c == '\\') {
                plain = false;
                if (at_ + 1 == line_.size()) return error(at_, "expected a character after \\");
                word.text += line_[at_ + 1];
                at_ += 2;
            } else if (is_operator(c)) {
                return error(at_, std::string(1, c) + " is shell syntax; quote it to pass it as text");
            } else if (at_ == start && c == '#') {
                return error(at_, "# starts a comment in a shell; quote it to pass it as text");
            } else if (at_ == start && c == '~') {
                return error(at_, "~ is the home directory to a shell; quote it to pass it as text, or write %{home}");
            } else {
                word.text += c;
                if (plain) ++word.plain_prefix;
                ++at_;
            }
        }
        return harness::Error::success();
    }

    // From the opening `"` to just after the closing one.
    harness::Error read_double_quoted(Word& word) {
        // open keeps the quote's offset, so an unclosed quote is reported where it began.
        const std::size_t open = at_++;
        while (true) {
            if (at_ == line_.size()) return error(open, "expected a closing \" for this quote");
            const char c = line_[at_];
            if (c == '"') {
                ++at_;
                return harness::Error::success();
            }
            // The backslash disappears only before ", \, $ or a backquote. Before any other byte
            // both are kept, so "a\nb" gives a, a backslash, n and b.
            if (c == '\\' && at_ + 1 < line_.size() &&
                std::string_view("\"\\$`").find(line_[at_ + 1]) != std::string_view::npos) {
                word.text += line_[at_ + 1];
                at_ += 2;
                continue;
            }
            if (c == '$' || c == '`') {
                return error(at_, std::string(1, c) + " is shell syntax within double quotes too; write \\" +
                                      std::string(1, c) + " or use single quotes to pass it as text");
            }
            word.text += c;
            ++at_;
        }
    }

    static harness::Error error(std::size_t offset, std::string message) {
        return harness::Error(std::move(message)).at({.offset = offset});
    }

    std::string_view line_;
    std::size_t at_ = 0;
};

// The name and value of an assignment word, or nothing when the word is not one.
std::optional<std::pair<std::string, std::string>> assignment(const Word& word) {
    // The first = is used and must lie within the plain prefix; for example, A=b=c gives name A
    // and value b=c. A word that starts with = is not an assignment.
    const std::size_t equals = word.text.find('=');
    if (equals == std::string::npos || equals == 0 || equals >= word.plain_prefix) return std::nullopt;
    if (!is_name_start(word.text[0])) return std::nullopt;
    for (std::size_t i = 1; i < equals; ++i) {
        if (!is_name_char(word.text[i])) return std::nullopt;
    }
    return std::pair{word.text.substr(0, equals), word.text.substr(equals + 1)};
}

}  // namespace

harness::Expected<CommandWords> split_command(std::string_view line) {
    auto split = Splitter(line).words();
    if (!split) return std::move(split).error();
    auto& words = *split;

    CommandWords command;
    std::size_t first_word = 0;
    // Assignments end at the first word that is not one, so later NAME=value words are plain
    // arguments.
    while (first_word < words.size()) {
        auto named = assignment(words[first_word]);
        if (!named) break;
        command.environment.push_back(std::move(*named));
        ++first_word;
    }
    if (first_word == words.size()) {
        // The error's offset is the end of the line, where a program was expected.
        return harness::Error(command.environment.empty() ? "expected a command: a program and its arguments"
                                                          : "expected a program after the environment assignments")
            .at({.offset = line.size()});
    }
    for (std::size_t i = first_word; i < words.size(); ++i) command.words.push_back(std::move(words[i].text));
    return command;
}

}  // namespace golden_cli
