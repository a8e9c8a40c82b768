// The terminfo(5) parameter language: a stack machine over numbers and strings whose printf-like
// conversions follow printf(3) for int and char* arguments.
#include "runner/console/terminfo_expand.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "harness/error.h"
#include "harness/text.h"

namespace harness::terminfo {
namespace {

// Widths and precisions above this are refused, so a hostile description cannot make the
// expansion allocate without bound.
constexpr std::size_t max_field_size = 10000;

// Expands a terminfo capability string by running it as a small stack machine. expand builds a
// fresh Machine for each call: it copies up to nine parameters, passes plain characters through to
// the output and hands each '%' sequence to percent, which pushes, pops and combines Values or
// formats them through conversion, format_number and format_string. Lower-case variables and the
// %i state last one expansion, while upper-case variables live in the caller's StaticVariables and
// so carry over between expansions. Any malformed sequence, a type mismatch or an empty stack ends
// the run with TerminfoErrc::Expansion and no partial output.
struct FormatSpec {
    bool left = false;       // '-'
    bool plus = false;       // '+'
    bool space = false;      // ' '
    bool alternate = false;  // '#'
    bool zero = false;       // leading '0' of the width
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char conversion = 'd';  // one of d o x X s
};

// The one error every failing step returns.
Error expansion_error() { return Error(make_error_code(TerminfoErrc::Expansion)); }

// All codes share one message and are classed as InvalidData.
class TerminfoCategory final : public KindedErrorCategory {
public:
    const char* name() const noexcept override { return "terminfo"; }
    std::string message(int) const override { return "invalid terminfo capability string"; }
    ErrorKind kind_of(int) const noexcept override { return ErrorKind::InvalidData; }
};

// Builds digits from least significant up by inserting at the front; the do-while makes zero come
// out as "0".
std::string digits_of(std::uint32_t value, unsigned base, bool upper) {
    std::string text;
    do {
        text.insert(text.begin(), hex_digit(value % base, upper));
        value /= base;
    } while (value != 0);
    return text;
}

// Pads `body` to the width; `zero_at` is where zeros go when zero padding applies.
std::string pad(std::string body, const FormatSpec& directive, std::optional<std::size_t> zero_at) {
    // Left alignment wins over zero padding; zeros go after the sign and prefix. Example: "-5"
    // with width 4 and zero_at 1 gives "-005".
    if (body.size() >= directive.width) return body;
    std::size_t missing = directive.width - body.size();
    if (directive.left) return body + std::string(missing, ' ');
    if (zero_at) return body.insert(*zero_at, missing, '0');
    return std::string(missing, ' ') + body;
}

std::string format_number(std::int32_t value, const FormatSpec& directive) {
    std::string_view sign;
    std::string_view prefix;
    std::string digits;
    auto bits = static_cast<std::uint32_t>(value);
    switch (directive.conversion) {
        case 'd': {
            // 0u - bits negates in unsigned arithmetic, so -2147483648 gives magnitude 2147483648
            // without overflow.
            std::uint32_t magnitude = value < 0 ? 0u - bits : bits;
            digits = digits_of(magnitude, 10, false);
            sign = value < 0 ? "-" : directive.plus ? "+" : directive.space ? " " : "";
            break;
        }
        // Octal and hexadecimal print the 32-bit pattern, so -1 in %x is "ffffffff".
        case 'o': digits = digits_of(bits, 8, false); break;
        case 'x':
        case 'X':
            digits = digits_of(bits, 16, directive.conversion == 'X');
            // As in printf, zero gets no "0x" prefix.
            if (directive.alternate && bits != 0) prefix = directive.conversion == 'x' ? "0x" : "0X";
            break;
        default: assert(false);
    }
    if (directive.precision) {
        // Precision 0 with value 0 prints no digits; otherwise digits are zero-filled to the
        // precision: -5 with precision 3 gives "-005".
        if (*directive.precision == 0 && bits == 0) digits.clear();
        if (digits.size() < *directive.precision) digits.insert(0, *directive.precision - digits.size(), '0');
    }
    // The alternate octal form only guarantees one leading zero: 8 gives "010", while an already
    // zero-led field is left alone.
    if (directive.conversion == 'o' && directive.alternate && (digits.empty() || digits[0] != '0')) {
        digits.insert(digits.begin(), '0');
    }
    std::string body;
    body.reserve(sign.size() + prefix.size() + digits.size());
    body.append(sign).append(prefix).append(digits);
    std::optional<std::size_t> zero_at;
    // As in printf, a precision turns off the zero flag.
    if (directive.zero && !directive.precision) zero_at = sign.size() + prefix.size();
    return pad(std::move(body), directive, zero_at);
}

std::string format_string(const std::string& value, const FormatSpec& directive) {
    std::string body = value;
    // A precision truncates the string, and width then pads it with spaces only.
    if (directive.precision && body.size() > *directive.precision) body.resize(*directive.precision);
    return pad(std::move(body), directive, std::nullopt);
}

// Two's-complement arithmetic on 32 bits, without undefined behaviour on overflow.
std::int32_t wrap(std::int64_t value) {
    // 2147483647 + 1 = 2147483648 comes out as -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

class Machine {
public:
    // Parameters beyond those given stay default-constructed Values.
    Machine(std::string_view capability, std::span<const Value> parameters, StaticVariables& statics)
        : text_(capability), statics_(statics) {
        assert(parameters.size() <= parameters_.size());
        std::copy(parameters.begin(), parameters.end(), parameters_.begin());
    }

    Expected<std::string> run() {
        while (position_ < text_.size()) {
            char c = text_[position_++];
            if (c != '%') {
                output_ += c;
                continue;
            }
            // Stops at the first failing sequence; the output built so far is dropped.
            if (auto error = percent()) return error;
        }
        return std::move(output_);
    }

private:
    std::optional<char> next() {
        if (position_ >= text_.size()) return std::nullopt;
        return text_[position_++];
    }

    template <class T>
    void push(T&& value) {
        stack_.emplace_back(std::forward<T>(value));
    }

    Expected<Value> pop() {
        if (stack_.empty()) return expansion_error();
        Value value = std::move(stack_.back());
        stack_.pop_back();
        return value;
    }

    Expected<std::int32_t> pop_number() {
        auto value = pop();
        if (!value) return value.error();
        // A string where a number is needed is an error, not a conversion.
        if (auto* number = std::get_if<std::int32_t>(&*value)) return *number;
        return expansion_error();
    }

    Expected<std::string> pop_string() {
        auto value = pop();
        if (!value) return value.error();
        if (auto* text = std::get_if<std::string>(&*value)) return std::move(*text);
        return expansion_error();
    }

    // One % sequence; the '%' has been consumed.
    Error percent() {
        auto c = next();
        if (!c) return expansion_error();
        switch (*c) {
            // "%%" writes one percent sign.
            case '%': output_ += '%'; return Error::success();
            case 'c': {
                auto value = pop_number();
                if (!value) return value.error();
                // Only the low byte is written: 321 writes byte 65.
                output_ += static_cast<char>(static_cast<std::uint8_t>(*value));
                return Error::success();
            }
            case 'p': {
                auto digit = next();
                if (!digit || *digit < '1' || *digit > '9') return expansion_error();
                // %p1 to %p9 push a copy of parameter 1 to 9; the parameter itself stays for later
                // uses.
                push(parameters_[static_cast<std::size_t>(*digit - '1')]);
                return Error::success();
            }
            case 'P': return set_variable();
            case 'g': return get_variable();
            case '\'': {
                auto character = next();
                auto close = next();
                // %'x' pushes the byte value of x; a missing closing quote is an error.
                if (!character || close != '\'') return expansion_error();
                push(static_cast<std::int32_t>(static_cast<std::uint8_t>(*character)));
                return Error::success();
            }
            case '{': return integer_constant();
            case 'l': {
                auto text = pop_string();
                if (!text) return text.error();
                // %l replaces a string with its length.
                push(wrap(static_cast<std::int64_t>(text->size())));
                return Error::success();
            }
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '>':
            case '<':
            case 'A':
            case 'O': return binary(*c);
            case '!':
            case '~': {
                auto value = pop_number();
                if (!value) return value.error();
                // %! gives 1 for 0 and 0 otherwise; %~ flips all bits.
                push(*c == '!' ? std::int32_t{*value == 0} : ~*value);
                return Error::success();
            }
            case 'i': return increment();
            case '?':
            // %? only marks the start of a condition, which is evaluated inline until %t; %; is a
            // no-op when reached while not skipping.
            case ';': return Error::success();
            case 't': {
                auto value = pop_number();
                if (!value) return value.error();
                // A zero condition skips to the else part or past the end.
                if (*value == 0) skip(true);
                return Error::success();
            }
            // Reached only after a true branch ran, so the else part is skipped.
            case 'e': skip(false); return Error::success();
            // Steps back so conversion sees the flags or conversion letter.
            default: --position_; return conversion();
        }
    }

    Error set_variable() {
        auto name = next();
        auto value = pop();
        if (!name || !value) return expansion_error();
        if (*name >= 'A' && *name <= 'Z') {
            // Upper-case names write the shared statics, so later expansions can read them.
            statics_.values[static_cast<std::size_t>(*name - 'A')] = std::move(*value);
        } else if (*name >= 'a' && *name <= 'z') {
            dynamics_[static_cast<std::size_t>(*name - 'a')] = std::move(*value);
        } else {
            return expansion_error();
        }
        return Error::success();
    }

    Error get_variable() {
        auto name = next();
        if (!name) return expansion_error();
        if (*name >= 'A' && *name <= 'Z') {
            // A variable never set pushes the default-constructed Value.
            push(statics_.values[static_cast<std::size_t>(*name - 'A')]);
        } else if (*name >= 'a' && *name <= 'z') {
            push(dynamics_[static_cast<std::size_t>(*name - 'a')]);
        } else {
            return expansion_error();
        }
        return Error::success();
    }

    Error integer_constant() {
        std::int64_t value = 0;
        bool any = false;
        while (true) {
            auto c = next();
            if (!c) return expansion_error();
            if (*c == '}') break;
            if (*c < '0' || *c > '9') return expansion_error();
            // "%{12}" pushes 12; "%{}" and anything above 2147483647 are errors.
            value = value * 10 + (*c - '0');
            if (value > std::numeric_limits<std::int32_t>::max()) return expansion_error();
            any = true;
        }
        if (!any) return expansion_error();
        push(static_cast<std::int32_t>(value));
        return Error::success();
    }

    Error binary(char op) {
        auto y = pop_number();
        // The top of the stack is the right operand: "%p1%p2%-" computes p1 - p2.
        if (!y) return y.error();
        auto x = pop_number();
        if (!x) return x.error();
        std::int64_t a = *x;
        std::int64_t b = *y;
        std::int64_t result = 0;
        switch (op) {
            case '+': result = a + b; break;
            case '-': result = a - b; break;
            case '*': result = a * b; break;
            case '/':
            case 'm':
                // Division or remainder by zero is an error rather than a result.
                if (b == 0) return expansion_error();
                // In 64 bits -2147483648 / -1 is 2147483648, which wrap turns back into
                // -2147483648 instead of trapping.
                result = op == '/' ? a / b : a % b;
                break;
            case '&': result = a & b; break;
            case '|': result = a | b; break;
            case '^': result = a ^ b; break;
            case '=': result = a == b; break;
            case '>': result = a > b; break;
            case '<': result = a < b; break;
            case 'A': result = a != 0 && b != 0; break;
            case 'O': result = a != 0 || b != 0; break;
            default: assert(false);
        }
        push(wrap(result));
        return Error::success();
    }

    // %i: the first two parameters count from 1; applied once per expansion.
    Error increment() {
        // A second %i in the same string does nothing. Both first parameters must be numbers
        // before either is changed, so a failure leaves them untouched: 0, 0 become 1, 1.
        if (incremented_) return Error::success();
        for (std::size_t i = 0; i < 2; ++i) {
            auto* number = std::get_if<std::int32_t>(&parameters_[i]);
            if (!number) return expansion_error();
        }
        for (std::size_t i = 0; i < 2; ++i) {
            auto& number = std::get<std::int32_t>(parameters_[i]);
            number = wrap(std::int64_t{number} + 1);
        }
        incremented_ = true;
        return Error::success();
    }

    // After a false %t: continue behind the matching %e or %;. After %e: behind the matching %;.
    // Nested %? ... %; are passed over; the end of the text ends the search.
    void skip(bool stop_at_else) {
        // Example: "%?%p1%t A %e B %;" with p1 zero stops right after %e, so only " B " is
        // written.
        int depth = 0;
        while (position_ < text_.size()) {
            if (text_[position_++] != '%') continue;
            auto c = next();
            if (!c) return;
            if (*c == '?') {
                ++depth;
            } else if (*c == ';') {
                if (depth == 0) return;
                --depth;
            } else if (*c == 'e' && stop_at_else && depth == 0) {
                return;
            }
        }
    }

    Expected<std::size_t> field_size() {
        std::size_t value = 0;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            value = value * 10 + static_cast<std::size_t>(text_[position_++] - '0');
            // Checked after each digit, so a long digit run fails as soon as it passes 10000
            // instead of overflowing.
            if (value > max_field_size) return expansion_error();
        }
        return value;
    }

    // %[[:]flags][width[.precision]][doxXs]; without ':' only '#' and ' ' are flags, because
    // "%-" and "%+" are the operators.
    Error conversion() {
        FormatSpec directive;
        // With ':' first, "%:-5d" left-aligns in five columns; without it, "%-" is subtraction and
        // never reaches here.
        bool colon = position_ < text_.size() && text_[position_] == ':';
        if (colon) ++position_;
        while (position_ < text_.size()) {
            char c = text_[position_];
            if (c == '#') {
                directive.alternate = true;
            } else if (c == ' ') {
                directive.space = true;
            } else if (colon && c == '-') {
                directive.left = true;
            } else if (colon && c == '+') {
                directive.plus = true;
            } else if (c == '0') {
                directive.zero = true;
            } else {
                break;
            }
            ++position_;
        }
        auto width = field_size();
        if (!width) return width.error();
        directive.width = *width;
        if (position_ < text_.size() && text_[position_] == '.') {
            ++position_;
            auto precision = field_size();
            if (!precision) return precision.error();
            directive.precision = *precision;
        }
        auto c = next();
        if (!c) return expansion_error();
        directive.conversion = *c;
        if (*c == 's') {
            auto value = pop_string();
            if (!value) return value.error();
            output_ += format_string(*value, directive);
            return Error::success();
        }
        // Any other letter after the field sizes is an error, which also rejects unknown %
        // sequences.
        if (*c != 'd' && *c != 'o' && *c != 'x' && *c != 'X') return expansion_error();
        auto value = pop_number();
        if (!value) return value.error();
        output_ += format_number(*value, directive);
        return Error::success();
    }

    std::string_view text_;
    std::size_t position_ = 0;
    std::string output_;
    std::vector<Value> stack_;
    std::array<Value, 9> parameters_{};
    std::array<Value, 26> dynamics_{};
    StaticVariables& statics_;
    bool incremented_ = false;
};

}  // namespace

const std::error_category& terminfo_category() {
    static const TerminfoCategory category;
    return category;
}

std::error_code make_error_code(TerminfoErrc errc) { return {static_cast<int>(errc), terminfo_category()}; }

Expected<std::string> expand(std::string_view capability, std::span<const Value> parameters, StaticVariables& statics) {
    return Machine(capability, parameters, statics).run();
}

}  // namespace harness::terminfo
