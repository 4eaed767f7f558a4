/*
 * Expands terminfo parameterised strings with a byte-at-a-time state machine. expand_capability
 * feeds each byte to Expansion::step, which either copies it to the output or, depending on the
 * current Mode, reads the pieces of a %-operator. apply_operator handles the byte after %,
 * read_format collects the flags, width and precision of a formatted conversion, and append_number
 * renders the finished number. Operands live on one int32 stack shared by all operators, variables
 * go to the caller's Variables, and the first failing step ends the whole expansion. A mode still
 * pending when the bytes run out is left as it is, so an unfinished operator adds nothing.
 */
#include "term/expand.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "base/number_text.hpp"

namespace {

// The error texts a step can return; expand_capability passes the first one out unchanged.
constexpr std::string_view kStackIsEmpty = "stack is empty";
constexpr std::string_view kNonStrWithL = "a non-str was used with %l";
constexpr std::string_view kBadParamNumber = "bad param number";
constexpr std::string_view kBadVariableInSet = "bad variable name in %P";
constexpr std::string_view kBadVariableInGet = "bad variable name in %g";
constexpr std::string_view kMalformedCharConstant = "malformed character constant";
constexpr std::string_view kBadIntConstant = "bad int constant";
constexpr std::string_view kIntConstantTooLarge = "int constant too large";
constexpr std::string_view kWidthOverflow = "format width overflow";
constexpr std::string_view kPrecisionOverflow = "format precision overflow";
constexpr std::string_view kWidthTooLarge = "format width too large";
constexpr std::string_view kPrecisionTooLarge = "format precision too large";
constexpr std::string_view kOutputTooLarge = "expansion too large";
constexpr std::string_view kInvalidFormatSpecifier = "invalid format specifier";
constexpr std::string_view kNonNumberWithS = "non-number on stack with %s";
// Ends in a blank because apply_operator's default case appends the offending byte to it, through
// character_text.
constexpr std::string_view kUnrecognizedFormatOption = "unrecognized format option ";

using Step = std::expected<void, std::string>;

// Wraps a message as the error of a Step, or of any std::expected whose error type is std::string.
auto fail(std::string_view text) -> std::unexpected<std::string> {
    return std::unexpected(std::string(text));
}

// Arithmetic is done on the unsigned 32-bit pattern so that overflow wraps around.
auto bits(std::int32_t value) -> std::uint32_t {
    return static_cast<std::uint32_t>(value);
}
// Converts back to int32; since C++20 this conversion is defined modulo 2^32, so 0x80000000
// becomes -2147483648.
auto wrapped(std::uint32_t value) -> std::int32_t {
    return static_cast<std::int32_t>(value);
}

// A broken description must not stop the program, so division never traps. Division and
// remainder by 0 give 0, as ncurses' tparm does. -2147483648 / -1 wraps around to
// -2147483648 like the other arithmetic operators, and its remainder is the exact 0.
auto quotient(std::int32_t x, std::int32_t y) -> std::int32_t {
    if (y == 0) return 0;
    // Negating through unsigned avoids the undefined -x for the lowest int32: x = -2147483648
    // gives 0u - 0x80000000 = 0x80000000, which converts back to -2147483648.
    if (y == -1) return wrapped(0u - bits(x));
    return x / y;
}

auto modulo(std::int32_t x, std::int32_t y) -> std::int32_t {
    // Every x % -1 is 0, and answering it here keeps -2147483648 % -1, which is undefined in C++,
    // from being evaluated.
    if (y == 0 || y == -1) return 0;
    return x % y;
}

// Each byte of a capability stands for the character of the same code; a message names it
// in UTF-8 so that the message stays text.
auto character_text(unsigned char byte) -> std::string {
    // Bytes below 0x80 stay one byte; higher ones become two UTF-8 bytes, e.g. 0xE9 gives 0xC3
    // 0xA9.
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

// The flags and sizes of a formatted conversion as read_format collects them; the plain %d, %o, %x
// and %X use the default spec, with no width, no precision and no flags.
struct FormatSpec {
    std::uint64_t width = 0;
    std::uint64_t precision = 0;
    bool alternate = false;
    bool left = false;
    bool sign = false;
    bool space = false;
};

// Appends n converted by d, o, x or X. Zero padding comes only from the precision; the width
// pads with blanks. The length is checked before anything is appended.
auto append_number(std::string& output, std::int32_t n, unsigned char conversion,
                   const FormatSpec& spec) -> Step {
    // Starts from the two's-complement pattern, so o, x and X show negative values as unsigned,
    // e.g. -1 as ffffffff.
    std::uint32_t magnitude = bits(n);
    int base = 10;
    std::string_view prefix;
    std::uint64_t min_digits = spec.precision;
    switch (conversion) {
        case 'd':
            // Only d prints a sign; 0u - magnitude gives the absolute value even for -2147483648,
            // whose magnitude 2147483648 fits in 32 unsigned bits.
            if (n < 0) magnitude = 0u - magnitude;
            if (spec.sign) {
                prefix = n < 0 ? "-" : "+";
                // With the sign flag the precision counts the sign as well.
                min_digits = spec.precision > 0 ? spec.precision - 1 : 0;
            } else if (n < 0) {
                prefix = "-";
            } else if (spec.space) {
                prefix = " ";
            }
            break;
        case 'o':
            base = 8;
            if (spec.alternate) {
                prefix = "0";
                // The octal prefix "0" counts against the precision like the sign: %:#.3o of 8
                // gives min_digits 2 and digits "10", so the result is 010, not 0010.
                min_digits = spec.precision > 0 ? spec.precision - 1 : 0;
            }
            break;
        case 'x':
            base = 16;
            // The prefix is left off for zero, so %:#x of 0 prints just the digits.
            if (spec.alternate && n != 0) prefix = "0x";
            break;
        case 'X':
            base = 16;
            if (spec.alternate && n != 0) prefix = "0X";
            break;
    }
    std::string digits = number_text(magnitude, base);
    // Upper-cases only the letters a to f; the digits stay as they are.
    if (conversion == 'X') {
        std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
            return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
        });
    }

    // body is the digits plus their precision zeros: precision 5 and digits "42" give body 5, so
    // three zeros are added.
    const std::uint64_t body = std::max<std::uint64_t>(min_digits, digits.size());
    // Written as body > limit - prefix instead of prefix + body > limit so that the sum cannot
    // overflow; the prefix is at most two bytes, so the subtraction cannot go below zero.
    if (body > kMaxFieldLength - prefix.size()) return fail(kPrecisionTooLarge);
    if (spec.width > kMaxFieldLength) return fail(kWidthTooLarge);
    const std::size_t length = prefix.size() + body;
    // padding is whatever the width asks for beyond the field itself: width 6 with "-42" gives
    // three blanks, and a width smaller than the field gives none.
    const std::size_t padding = spec.width > length ? spec.width - length : 0;
    // Each field is bounded, but a capability may hold thousands of them.
    if (output.size() + padding + length > kMaxOutputLength) return fail(kOutputTooLarge);

    // Right alignment puts the blanks first, then the sign or prefix, then the precision zeros,
    // then the digits; the - flag moves the blanks to the end.
    if (!spec.left) output.append(padding, ' ');
    output += prefix;
    output.append(body - digits.size(), '0');
    output += digits;
    if (spec.left) output.append(padding, ' ');
    return {};
}

// Which part of a capability the next byte belongs to. The skip modes come in pairs so that a %
// seen while skipping affects only the byte after it, and level_ counts the nested %? seen
// meanwhile.
enum class Mode {
    copying,
    after_percent,
    param_number,       // after %p
    set_variable,       // after %P
    get_variable,       // after %g
    char_constant,      // after %'
    char_constant_end,  // after %' and its character, expecting the closing '
    int_constant,       // inside %{, the value so far in constant_
    format_flags,
    format_width,
    format_precision,
    skip_to_else,  // a false %t: up to the matching %e or %;
    skip_to_else_after_percent,
    skip_to_end,  // a finished then-part: up to the matching %;
    skip_to_end_after_percent,
};

// A %{ constant beyond this is too large; digits past it saturate here so that a constant
// left open at the end of the string is dropped like any unfinished operator.
constexpr std::uint64_t kConstantLimit = std::uint64_t{std::numeric_limits<std::int32_t>::max()};

// All the state of one expansion, fed one byte at a time through step; take_output moves the
// output out, so it belongs after the last step.
class Expansion {
public:
    Expansion(std::span<const std::int32_t> params, Variables& variables) : variables_(variables) {
        // params_ starts as nine zeros and copy_n stops at the shorter length, which is how
        // missing parameters read as 0 and any past the ninth are never seen.
        std::copy_n(params.begin(), std::min(params.size(), params_.size()), params_.begin());
    }

    auto step(unsigned char byte) -> Step;
    auto take_output() -> std::string { return std::move(output_); }

private:
    auto apply_operator(unsigned char op) -> Step;
    auto read_format(unsigned char byte) -> Step;
    auto variable(unsigned char name) -> std::int32_t*;

    // Precondition: the stack is not empty. pop itself does not check, and every caller in this
    // file checks first.
    auto pop() -> std::int32_t {
        const std::int32_t top = stack_.back();
        stack_.pop_back();
        return top;
    }

    template <typename Operation>
    auto unary(Operation operation) -> Step {
        if (stack_.empty()) return fail(kStackIsEmpty);
        const std::int32_t x = pop();
        stack_.push_back(operation(x));
        return {};
    }

    template <typename Operation>
    auto binary(Operation operation) -> Step {
        // Pops y, then x, so the operand pushed first is the left one: %p1%p2%- computes p1 - p2.
        if (stack_.size() < 2) return fail(kStackIsEmpty);
        const std::int32_t y = pop();
        const std::int32_t x = pop();
        stack_.push_back(operation(x, y));
        return {};
    }

    // Writable because %i increments the first two in place; a later %p1 or %p2 reads the
    // incremented value.
    std::array<std::int32_t, 9> params_{};
    // A reference, so values stored by %P land in the caller's Variables and outlast this
    // expansion.
    Variables& variables_;
    // Every push consumes at least three bytes of the capability, so the stack stays
    // smaller than the capability itself.
    std::vector<std::int32_t> stack_;
    std::string output_;
    Mode mode_ = Mode::copying;
    FormatSpec spec_;
    // The value of a %{ or %' constant being read; %{ clears it first, and %' overwrites it with
    // its byte.
    std::uint64_t constant_ = 0;
    std::size_t level_ = 0;  // conditionals opened inside the part being skipped
};

auto Expansion::step(unsigned char byte) -> Step {
    switch (mode_) {
        case Mode::copying:
            if (byte == '%') {
                mode_ = Mode::after_percent;
            } else {
                output_ += static_cast<char>(byte);
            }
            return {};
        case Mode::after_percent:
            mode_ = Mode::copying;
            return apply_operator(byte);
        case Mode::param_number:
            mode_ = Mode::copying;
            // Parameters are numbered 1 to 9 and map to params_[0] to params_[8]; %p0, or any byte
            // other than 1 to 9, fails.
            if (byte < '1' || byte > '9') return fail(kBadParamNumber);
            stack_.push_back(params_[byte - '1']);
            return {};
        case Mode::set_variable: {
            mode_ = Mode::copying;
            std::int32_t* const slot = variable(byte);
            if (slot == nullptr) return fail(kBadVariableInSet);
            // The name is checked before the stack, so %P with a bad name and an empty stack
            // reports the bad name.
            if (stack_.empty()) return fail(kStackIsEmpty);
            *slot = pop();
            return {};
        }
        case Mode::get_variable: {
            mode_ = Mode::copying;
            const std::int32_t* const slot = variable(byte);
            if (slot == nullptr) return fail(kBadVariableInGet);
            stack_.push_back(*slot);
            return {};
        }
        case Mode::char_constant:
            // Any byte is taken as the character, even % or ': %''' pushes 39.
            constant_ = byte;
            mode_ = Mode::char_constant_end;
            return {};
        case Mode::char_constant_end:
            mode_ = Mode::copying;
            if (byte != '\'') return fail(kMalformedCharConstant);
            stack_.push_back(static_cast<std::int32_t>(constant_));
            return {};
        case Mode::int_constant:
            if (byte >= '0' && byte <= '9') {
                // Refused at the digit that takes it too far, like any other error.
                constant_ = constant_ * 10 + static_cast<std::uint64_t>(byte - '0');
                // %{2147483647} is accepted, while %{2147483648 fails at its last digit. Because
                // constant_ is checked after every digit, it never exceeds ten times the limit
                // plus 9, so the uint64 cannot overflow.
                if (constant_ > kConstantLimit) return fail(kIntConstantTooLarge);
                return {};
            }
            mode_ = Mode::copying;
            // Any byte other than a digit or } ends the constant with an error; an empty %{}
            // pushes 0.
            if (byte != '}') return fail(kBadIntConstant);
            stack_.push_back(static_cast<std::int32_t>(constant_));
            return {};
        case Mode::format_flags:
        case Mode::format_width:
        case Mode::format_precision:
            return read_format(byte);
        case Mode::skip_to_else:
            // Skipped bytes produce no output and no operator effects; only % changes the mode, so
            // that the next byte can be inspected.
            if (byte == '%') mode_ = Mode::skip_to_else_after_percent;
            return {};
        case Mode::skip_to_end:
            if (byte == '%') mode_ = Mode::skip_to_end_after_percent;
            return {};
        case Mode::skip_to_else_after_percent:
            mode_ = Mode::skip_to_else;
            // %? opens a nested conditional whose own %; must also be skipped. Inside a nested
            // one, %e is ignored because it belongs to the inner conditional.
            if (byte == '?') {
                ++level_;
            } else if (byte == ';' && level_ > 0) {
                --level_;
            } else if ((byte == ';' || byte == 'e') && level_ == 0) {
                mode_ = Mode::copying;  // at %e the else part runs
            }
            return {};
        case Mode::skip_to_end_after_percent:
            mode_ = Mode::skip_to_end;
            if (byte == '?') {
                ++level_;
            } else if (byte == ';') {
                if (level_ == 0) {
                    mode_ = Mode::copying;
                } else {
                    --level_;
                }
            }
            return {};
    }
    // Every Mode value returns inside the switch, so control never reaches this point.
    std::unreachable();
}

auto Expansion::apply_operator(unsigned char op) -> Step {
    switch (op) {
        case '%':
            output_ += '%';
            return {};
        case 'c': {
            if (stack_.empty()) return fail(kStackIsEmpty);
            // A string capability cannot hold the byte 0, so 0 is sent as 0x80 (terminfo(5)).
            const std::int32_t x = pop();
            // Only the low 8 bits are sent, e.g. 321 gives A (0x41).
            output_ += x == 0 ? '\x80' : static_cast<char>(bits(x) & 0xFF);
            return {};
        }
        case 'd':
        case 'o':
        case 'x':
        case 'X':
            if (stack_.empty()) return fail(kStackIsEmpty);
            // The plain conversions pass a default spec: no width, no precision and no flags.
            return append_number(output_, pop(), op, FormatSpec{});
        case 's':
            if (stack_.empty()) return fail(kStackIsEmpty);
            // The stack holds only numbers, so %s always fails; with an empty stack, the
            // empty-stack error is reported instead. %l below works the same way.
            return fail(kNonNumberWithS);
        case 'p':
            mode_ = Mode::param_number;
            return {};
        case 'P':
            mode_ = Mode::set_variable;
            return {};
        case 'g':
            mode_ = Mode::get_variable;
            return {};
        case '\'':
            mode_ = Mode::char_constant;
            return {};
        case '{':
            // Cleared here because int_constant builds the value into constant_ digit by digit.
            constant_ = 0;
            mode_ = Mode::int_constant;
            return {};
        case 'l':
            if (stack_.empty()) return fail(kStackIsEmpty);
            return fail(kNonStrWithL);
        case '+':
            return binary(
                [](std::int32_t x, std::int32_t y) { return wrapped(bits(x) + bits(y)); });
        case '-':
            return binary(
                [](std::int32_t x, std::int32_t y) { return wrapped(bits(x) - bits(y)); });
        case '*':
            return binary(
                [](std::int32_t x, std::int32_t y) { return wrapped(bits(x) * bits(y)); });
        case '/':
            return binary(quotient);
        case 'm':
            return binary(modulo);
        case '&':
            return binary([](std::int32_t x, std::int32_t y) { return x & y; });
        case '|':
            return binary([](std::int32_t x, std::int32_t y) { return x | y; });
        case '^':
            return binary([](std::int32_t x, std::int32_t y) { return x ^ y; });
        case '=':
            // Comparisons and the logical operators push 1 or 0. %A and %O treat only positive
            // values as true, and %! gives 1 for any value that is not positive, -1 included.
            return binary([](std::int32_t x, std::int32_t y) -> std::int32_t { return x == y; });
        case '<':
            return binary([](std::int32_t x, std::int32_t y) -> std::int32_t { return x < y; });
        case '>':
            return binary([](std::int32_t x, std::int32_t y) -> std::int32_t { return x > y; });
        case 'A':
            return binary(
                [](std::int32_t x, std::int32_t y) -> std::int32_t { return x > 0 && y > 0; });
        case 'O':
            return binary(
                [](std::int32_t x, std::int32_t y) -> std::int32_t { return x > 0 || y > 0; });
        case '!':
            return unary([](std::int32_t x) -> std::int32_t { return x <= 0; });
        case '~':
            return unary([](std::int32_t x) { return ~x; });
        case 'i':
            // Adds 1 to the first two parameters only, wrapping at the int32 limit; parameters 3
            // to 9 are left unchanged.
            params_[0] = wrapped(bits(params_[0]) + 1);
            params_[1] = wrapped(bits(params_[1]) + 1);
            return {};
        case '?':
        // %? only marks where a condition starts and %; where a conditional ends. Running through
        // them needs no state, because skipping starts only at a false %t or at a reached %e.
        case ';':
            return {};
        case 't':
            if (stack_.empty()) return fail(kStackIsEmpty);
            // Only 0 counts as false; any other value, negative included, runs the then-part.
            if (pop() == 0) {
                level_ = 0;
                mode_ = Mode::skip_to_else;
            }
            return {};
        case 'e':
            // Reaching %e while running means the then-part has just finished, so everything up to
            // the matching %; is skipped.
            level_ = 0;
            mode_ = Mode::skip_to_end;
            return {};
        // %: lets flags that would otherwise be operators start a format, as in %:-3d; #, space, .
        // and digits can start one directly, with that first character already applied.
        case ':':
            spec_ = FormatSpec{};
            mode_ = Mode::format_flags;
            return {};
        case '#':
            spec_ = FormatSpec{.alternate = true};
            mode_ = Mode::format_flags;
            return {};
        case ' ':
            spec_ = FormatSpec{.space = true};
            mode_ = Mode::format_flags;
            return {};
        case '.':
            spec_ = FormatSpec{};
            mode_ = Mode::format_precision;
            return {};
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            // A leading digit is the first digit of the width, not a zero flag: %02d gives width
            // 2, padded with blanks.
            spec_ = FormatSpec{.width = static_cast<std::uint64_t>(op - '0')};
            mode_ = Mode::format_width;
            return {};
        default:
            // Any other byte after % fails and names the byte, e.g. %z gives "unrecognized format
            // option z".
            return std::unexpected(std::string(kUnrecognizedFormatOption) + character_text(op));
    }
}

// Reads one byte after a format's opening character: a conversion letter finishes it, digits
// extend the width or precision, a . switches to the precision, and flags are accepted only before
// any digit.
auto Expansion::read_format(unsigned char byte) -> Step {
    switch (byte) {
        case 'd':
        case 'o':
        case 'x':
        case 'X':
            mode_ = Mode::copying;
            if (stack_.empty()) return fail(kStackIsEmpty);
            return append_number(output_, pop(), byte, spec_);
        case 's':
            mode_ = Mode::copying;
            if (stack_.empty()) return fail(kStackIsEmpty);
            return fail(kNonNumberWithS);
        default:
            break;
    }
    if (byte >= '0' && byte <= '9') {
        const unsigned digit = byte - '0';
        // In flags mode, a digit starts the width afresh.
        if (mode_ == Mode::format_flags) {
            spec_.width = digit;
            mode_ = Mode::format_width;
            return {};
        }
        const bool width = mode_ == Mode::format_width;
        std::uint64_t& field = width ? spec_.width : spec_.precision;
        // Refuses the digit that would carry the field past the uint64 maximum. Smaller fields
        // that are still too large are refused later, by append_number, against kMaxFieldLength.
        if (field > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return fail(width ? kWidthOverflow : kPrecisionOverflow);
        }
        field = field * 10 + digit;
        return {};
    }
    // A second ., or one after precision digits, falls through to the invalid-specifier error.
    if (byte == '.' && mode_ != Mode::format_precision) {
        mode_ = Mode::format_precision;
        return {};
    }
    // Flags after a width or precision digit, as in %:3-d, are invalid.
    if (mode_ == Mode::format_flags) {
        switch (byte) {
            case '#':
                spec_.alternate = true;
                return {};
            case '-':
                spec_.left = true;
                return {};
            case '+':
                spec_.sign = true;
                return {};
            case ' ':
                spec_.space = true;
                return {};
            default:
                break;
        }
    }
    return fail(kInvalidFormatSpecifier);
}

// Maps A to Z onto static_vars[0] to [25] and a to z onto dynamic_vars[0] to [25]; any other byte
// gives null, which each caller turns into its own error text.
auto Expansion::variable(unsigned char name) -> std::int32_t* {
    if (name >= 'A' && name <= 'Z') return &variables_.static_vars[name - 'A'];
    if (name >= 'a' && name <= 'z') return &variables_.dynamic_vars[name - 'a'];
    return nullptr;
}

}  // namespace

// Stops at the first failing byte and drops all output so far, but the caller's variables may
// already hold values stored by %P before the failure.
auto expand_capability(std::string_view capability, std::span<const std::int32_t> params,
                       Variables& variables) -> std::expected<std::string, std::string> {
    Expansion expansion(params, variables);
    for (const char c : capability) {
        if (auto done = expansion.step(static_cast<unsigned char>(c)); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    // A mode still pending at the end, e.g. after a lone trailing %, is discarded, and the output
    // so far is returned.
    return expansion.take_output();
}
