#pragma once

// The texts the program accepts as numbers, recognised one character at a time so that a number
// may arrive in pieces and be of any length while the memory it takes stays fixed.
//
// Each recogniser is fed the characters after the leading white space. take() answers whether the
// character continues the number; the first one that does not is left for the caller. value() then
// gives the number, or nothing when the text taken is not one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

// The characters that separate numbers: blank, tab, line feed, vertical tab, form feed, carriage
// return (the white space of the C locale).
constexpr bool is_white_space(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A grade written plainly, as nearly every grade is: an optional sign, then at most 19 digits
// with at most one '.', then white space, all within [first, last). Its value (the one GradeText
// gives) and where the white space after it begins; for any other text, end is null and
// GradeText is to read it in full.
struct PlainGrade {
    float grade = 0.0F;
    const char* end = nullptr;
};
PlainGrade read_plain_grade(const char* first, const char* last) noexcept;

// The grade count: an optional '+' or '-', then decimal digits. Leading zeros are ordinary digits.
class CountText {
  public:
    bool take(char c) noexcept;

    // Nothing when no digit was taken or the count lies outside the signed 32-bit range.
    [[nodiscard]] std::optional<std::int32_t> value() const noexcept;

  private:
    enum class Part : std::uint8_t { start, sign, digits };

    Part part_ = Part::start;
    bool negative_ = false;
    // Stops growing once it is past the 32-bit range, so a count of any length cannot overflow it.
    std::int64_t magnitude_ = 0;
};

// A grade: an optional sign, decimal digits with at most one '.', then optionally 'e' or 'E', an
// optional sign and exponent digits. The exponent letter is taken only after a digit, and is taken
// even when no digit follows it ("5e" is 5).
class GradeText {
  public:
    bool take(char c) noexcept;

    // The text converted to double precision and then rounded to single precision. Nothing when
    // the text holds no digit or lies outside the double-precision range.
    [[nodiscard]] std::optional<float> value() const noexcept;

    // Correct rounding to double needs at most 767 significant digits and whether any nonzero
    // digit follows them; the digits beyond these are only remembered as that.
    static constexpr std::size_t kept_digit_limit = 800;

  private:
    enum class Part : std::uint8_t {
        start,
        sign,
        whole,
        fraction,
        exponent_letter,
        exponent_sign,
        exponent
    };

    void take_digit(char digit, bool after_point) noexcept;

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
