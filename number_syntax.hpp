#pragma once

// The texts the program accepts as numbers, and their values.
//
// read_count_text() and read_grade_text() are given the buffered input from the first character
// of a number on, and read the number in one pass. They answer with the number, or with bad text
// and where it stopped being a number. When the buffered text ends inside the number, it may go
// on in the input that follows, and they answer that it is unfinished: the caller then reads it
// with CountText or GradeText, which take it in pieces, across refills, in fixed memory whatever
// its length, and give the same answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// The characters that separate numbers: blank, tab, line feed, vertical tab, form feed, carriage
// return (the white space of the C locale). Tested as one bit of a mask, without a branch on
// which of them it is: in grades exported from a spreadsheet the separators vary at random, and
// the mispredicted branch cost a tenth of the time on them.
constexpr bool is_white_space(char c) noexcept
{
    constexpr std::uint64_t white_space_bits =
        (std::uint64_t{1} << ' ') | (std::uint64_t{0x1F} << '\t'); // '\t' to '\r'
    const auto code = static_cast<unsigned char>(c);
    return ((white_space_bits >> (code & 63U)) & static_cast<unsigned>(code < 64)) != 0;
}

enum class ReadStatus : std::uint8_t {
    number,      // a number, followed by white space or the end of input
    bad_text,    // text that is not a number of the required form; nothing of it is taken as one
    end_of_input // input ended before a number began
};

template <typename Number>
struct ReadResult {
    ReadStatus status;
    Number number; // meaningful only when status is ReadStatus::number
};

// What was made of the buffered text.
template <typename Number>
struct TextRead {
    ReadResult<Number> result; // once finished: a number or bad text
    // For a number, just past the white-space character that ends it (the next read would skip
    // it anyway); for bad text, where it stopped being a number. Null when all of the text was
    // taken and the number may go on.
    const char* end;

    [[nodiscard]] bool finished() const noexcept { return end != nullptr; }
};

// The number at the start of [first, last), which begins with its first character. The text is
// followed by a '\0' at last (not part of it), where the reading stops without a check for the end
// at every character.
TextRead<std::int32_t> read_count_text(const char* first, const char* last) noexcept;
TextRead<float> read_grade_text(const char* first, const char* last) noexcept;

// The recognisers, fed a character at a time, so that a number may arrive in pieces and be of any
// length while the memory it takes stays fixed. Each read() takes [first, last), the start of the
// number or, after an unfinished answer, the input that follows; it needs no '\0' after the text.

// The grade count: an optional '+' or '-', then decimal digits. Leading zeros are ordinary digits.
// A count outside the signed 32-bit range is bad text.
class CountText {
  public:
    TextRead<std::int32_t> read(const char* first, const char* last) noexcept;
    // The count, when the input ends after the text read so far.
    [[nodiscard]] ReadResult<std::int32_t> read_at_end() const noexcept;

  private:
    bool take(char c) noexcept;

    enum class Part : std::uint8_t { start, sign, digits };

    Part part_ = Part::start;
    bool negative_ = false;
    // Stops growing once it is past the 32-bit range, so a count of any length cannot overflow it.
    std::int64_t magnitude_ = 0;
};

// A grade: an optional sign, decimal digits with at most one '.', then optionally 'e' or 'E', an
// optional sign and exponent digits. The exponent letter is taken only after a digit, and is taken
// even when no digit follows it ("5e" is 5). Its value is the text converted to double precision
// and then rounded to single precision; a text without a digit, or outside the double-precision
// range, is bad text.
class GradeText {
  public:
    TextRead<float> read(const char* first, const char* last) noexcept;
    // The grade, when the input ends after the text read so far.
    [[nodiscard]] ReadResult<float> read_at_end() const noexcept;

    // Correct rounding to double needs at most 767 significant digits and whether any nonzero
    // digit follows them; the digits beyond these are only remembered as that.
    static constexpr std::size_t kept_digit_limit = 800;

  private:
    bool take(char c) noexcept;
    void take_digit(char digit, bool after_point) noexcept;

    enum class Part : std::uint8_t {
        start,
        sign,
        whole,
        fraction,
        exponent_letter,
        exponent_sign,
        exponent
    };

    // Scales and exponents stop growing here, far beyond any double yet far from overflow.
    static constexpr std::int64_t saturation = std::numeric_limits<std::int64_t>::max() / 4;

    Part part_ = Part::start;
    bool negative_ = false;
    bool has_digit_ = false;
    bool exponent_negative_ = false;
    bool dropped_nonzero_digit_ = false;
    std::size_t kept_digit_count_ = 0;
    // The value is (kept digits as an integer) * 10^(scale_ + exponent_ with its sign).
    std::int64_t scale_ = 0;
    std::int64_t exponent_ = 0;
    // The significant digits, without leading zeros; only the first kept_digit_count_ are set.
    std::array<char, kept_digit_limit> kept_digits_;
};
