#pragma once

// The texts the program accepts as numbers, and their values.
//
// CountRecogniser and GradeRecogniser are fed a number's text in pieces, as the input arrives, and
// take a number of any length in fixed memory. A grade that lies whole in the console's buffer, as
// nearly every one does, is read at once by read_buffered_grade(), which follows the same grammar
// (scan_grade in number_syntax.cpp) but keeps only what one pass over the buffered text needs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// The characters that separate numbers: blank, tab, line feed, vertical tab, form feed, carriage
// return (the white space of the C locale). Tested as one bit of a mask, without a branch on
// which of them it is: in grades exported from a spreadsheet the separators vary at random, and a
// branch on them would be mispredicted.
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

// What a reading has made of the text given to it so far.
template <typename Number>
struct Recognition {
    ReadResult<Number> result; // once complete: a number, or bad text
    // Once complete: for a number, just past the white-space character that ends it (the next
    // read would skip it anyway); for bad text, where it stopped being a number. Null while all
    // of the text was taken and the number may go on in the input that follows.
    const char* end;

    [[nodiscard]] bool complete() const noexcept { return end != nullptr; }
};

// Every reading here takes a text [first, last) with a '\0' at last, where it stops without a
// check for the end at every character; the console's buffer has one after its text.

// The grade at the start of the buffered text, read in one pass: complete unless the text ends
// inside the grade, which may then go on in the input that follows.
Recognition<float> read_buffered_grade(const char* first, const char* last) noexcept;

// The grade count: an optional '+' or '-', then decimal digits. Leading zeros are ordinary digits.
// A count outside the signed 32-bit range is bad text.
class CountRecogniser {
  public:
    // Takes the start of the number or, after an incomplete answer, the input that follows.
    Recognition<std::int32_t> read(const char* first, const char* last) noexcept;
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

// What the grammar of a grade has seen of one so far, so that its reading can stop at the end of
// one piece of input and go on with the next.
struct GradeScan {
    enum class Part : std::uint8_t { start, digits, fraction, exponent_letter, exponent };

    // Exponents stop growing here, far beyond any double's yet far from overflow, with any scale.
    static constexpr std::int64_t saturation = std::numeric_limits<std::int64_t>::max() / 4;

    Part part = Part::start;
    bool negative = false;
    bool exponent_negative = false;
    std::int64_t exponent = 0;
};

// The digits of a grade read in pieces, in fixed memory whatever their number.
class KeptDigits {
  public:
    // Correct rounding to double needs at most 767 significant digits and whether any nonzero
    // digit follows them; the digits beyond these are only remembered as that.
    static constexpr std::size_t limit = 800;

    // Takes the digits at next, up to the first character that is not one; answers where that is.
    const char* take(const char* next, const char* last, bool after_point) noexcept;
    [[nodiscard]] bool any() const noexcept { return has_digit_; }
    // The grade these digits make with the scan's sign and exponent.
    [[nodiscard]] ReadResult<float> grade(const GradeScan& scan) const noexcept;

  private:
    void take_digit(char digit, bool after_point) noexcept;

    // Scales stop growing here, as exponents do.
    static constexpr std::int64_t saturation = GradeScan::saturation;

    bool has_digit_ = false;
    bool dropped_nonzero_digit_ = false;
    std::size_t kept_count_ = 0;
    // The value of the kept digits, while they are few enough for it to be exact; wraps around
    // harmlessly beyond.
    std::uint64_t leading_value_ = 0;
    // The value is (kept digits as an integer) * 10^(scale_ + the exponent).
    std::int64_t scale_ = 0;
    // The significant digits, without leading zeros; only the first kept_count_ are set.
    std::array<char, limit> kept_;
};

// A grade: an optional sign, decimal digits with at most one '.', then optionally 'e' or 'E', an
// optional sign and exponent digits. The exponent letter is taken only after a digit, and is taken
// even when no digit follows it ("5e" is 5). Its value is the text converted to double precision
// and then rounded to single precision; a text without a digit, or outside the double-precision
// range, is bad text.
class GradeRecogniser {
  public:
    // Takes the start of the number or, after an incomplete answer, the input that follows.
    Recognition<float> read(const char* first, const char* last) noexcept;
    // The grade, when the input ends after the text read so far.
    [[nodiscard]] ReadResult<float> read_at_end() const noexcept { return digits_.grade(scan_); }

  private:
    GradeScan scan_;
    KeptDigits digits_;
};
