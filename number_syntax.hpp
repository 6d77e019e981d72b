#pragma once

// The texts the program takes as numbers, and their values.
//
// A count is an optional '+' or '-', then decimal digits; leading zeros are ordinary digits. A
// grade is an optional sign, decimal digits with at most one '.', then optionally 'e' or 'E', an
// optional sign and digits: the letter is taken only after a digit, and even when no digit follows
// it ("5e" is 5). A grade is its text converted to double precision and then rounded to single
// precision.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ReadStatus : std::uint8_t {
    number,
    bad_text,     // not a number of the required form, or a grade beyond double precision
    out_of_range, // a count outside the signed 32-bit range
    end_of_input  // the input ended before an answer began
};

template <typename Number>
struct ReadResult {
    ReadStatus status;
    Number number; // meaningful only when status is ReadStatus::number
};

// The white space of the C locale: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_white_space(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number at the start of the text [first, last), read as far as it goes: end is where it
// stops, at the first character that cannot go on with it, or at last. It is a number only if
// nothing but white space, or the end of the text, follows it there. The text is followed by a
// '\0' at last, where the reading stops without a check for the end at every character, as the
// usual buffered lexer has it: the console keeps one after its buffered input.
template <typename Number>
struct NumberReading {
    ReadResult<Number> result;
    const char* end;
};
NumberReading<std::int32_t> read_count(const char* first, const char* last) noexcept;
NumberReading<float> read_grade(const char* first, const char* last) noexcept;

// The grade by the general path alone, std::from_chars, where read_grade takes its exact fast
// path when it can. The text is a grade that read_grade takes whole.
ReadResult<float> converted_grade(std::string_view text) noexcept;

// What the grammar has seen of a number so far, so that its reading can stop at the end of one
// piece of text and go on with the next.
struct NumberScan {
    enum class Part : std::uint8_t { start, integer, fraction, exponent_letter, exponent };

    Part part = Part::start;
    bool negative = false;
    bool exponent_negative = false;
    std::int64_t exponent = 0;
};

// The digits of a long answer, in fixed memory: those that decide its value are kept, and the
// rest counted.
struct KeptDigits {
    // Correct rounding to double needs at most 767 significant digits, and whether any nonzero
    // digit follows them.
    std::array<char, 800> kept;
    std::size_t kept_count = 0;
    std::int64_t scale = 0; // the value is (the kept digits) * 10^(scale + the exponent)
    bool any_digit = false;
    bool dropped_nonzero_digit = false;

    const char* take(const char* next, bool after_point) noexcept;
    [[nodiscard]] bool any() const noexcept { return any_digit; }
};

// An answer that does not lie whole in the text at hand, read one piece at a time as the input
// comes, each byte once, and in fixed memory however long it is.
template <typename Number>
class LongAnswer {
  public:
    // Reads the next piece of the answer, [first, last), followed by a '\0' at last; answers where
    // it stops, as read_count and read_grade do: at last, when the answer may go on in the next
    // piece.
    const char* read(const char* first, const char* last) noexcept;
    // The answer, once it has ended, at white space or at the end of the input.
    [[nodiscard]] ReadResult<Number> result() const noexcept;

  private:
    NumberScan scan_;
    KeptDigits digits_;
};
