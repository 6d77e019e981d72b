#pragma once

// The texts the program takes as numbers, and their values.
//
// A count is an optional '+' or '-', then decimal digits; leading zeros are ordinary digits. A
// grade is an optional sign, decimal digits with at most one '.', then optionally 'e' or 'E', an
// optional sign and digits: the letter is taken only after a digit, and even when no digit follows
// it ("5e" is 5). A grade is its text converted to double precision and then rounded to single
// precision.

#include <cstdint>
#include <functional>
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

// An answer too long to hold, read in fixed memory: next_piece gives it piece by piece, without
// white space, each followed by a '\0' or by white space, and then an empty piece.
using NextPiece = std::function<std::string_view()>;
ReadResult<std::int32_t> read_long_count(const NextPiece& next_piece);
ReadResult<float> read_long_grade(const NextPiece& next_piece);
