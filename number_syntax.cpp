#include "number_syntax.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <system_error>

namespace {

constexpr bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool is_sign(char c) noexcept
{
    return c == '+' || c == '-';
}

constexpr int digit_value(char digit) noexcept
{
    return digit - '0';
}

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = ones * 0x80;

// The byte at text[i], moved to the i-th lowest byte.
constexpr std::uint64_t byte_at(const char* text, int i) noexcept
{
    return std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
}

// The 8 bytes at text, the first in the lowest byte whatever the machine's byte order. Written
// out byte by byte, which GCC and clang compile to one load: a plain one on x86 and arm64, a
// byte-reversing one on s390x. (Written as a loop, GCC 12 keeps the eight loads.)
std::uint64_t eight_bytes(const char* text) noexcept
{
    return byte_at(text, 0) | byte_at(text, 1) | byte_at(text, 2) | byte_at(text, 3) |
           byte_at(text, 4) | byte_at(text, 5) | byte_at(text, 6) | byte_at(text, 7);
}

// How many of the bytes, from the lowest, are digits before the first one that is not: 0 to 8.
int digit_run_length(std::uint64_t bytes) noexcept
{
    const std::uint64_t values = bytes - ones * '0';
    // Per byte, the high bit marks one that is not a digit: below '0' (its subtraction borrowed),
    // above '9', or with the high bit set to begin with. Bytes after that one may be marked
    // wrongly, by a borrow or a carry from it; they are not looked at.
    const std::uint64_t non_digits = (values | (values + ones * (0x80 - 10)) | bytes) & high_bits;
    return std::countr_zero(non_digits) / 8;
}

// The number that the first length digit bytes write, for a length from 0 to 8: Lemire's
// conversion of eight digits at once, with zeros standing before the digits as leading zeros.
std::uint64_t digit_run_value(std::uint64_t bytes, int length) noexcept
{
    // The digits moved to the top, the bytes after them dropped; none for a length of 0.
    const auto shift = static_cast<unsigned>(64 - 8 * length) % 64;
    const std::uint64_t none = length == 0 ? 0 : ~std::uint64_t{0};
    std::uint64_t digits = ((bytes - ones * '0') << shift) & none;
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

constexpr std::array<std::uint64_t, 9> integer_powers_of_ten{
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the digits at next to digits, and answers where they end. The first two are taken one
// at a time: that is all a grade typed by hand has. Longer runs, in grades exported from a
// spreadsheet or computed elsewhere, are taken eight at a time, without the mispredicted branch
// that ends a run of random length.
const char* take_digits(const char* next, const char* last, std::uint64_t& digits) noexcept
{
    for (int taken = 0; taken < 2; ++taken) {
        if (!is_digit(*next)) {
            return next;
        }
        digits = digits * 10 + static_cast<std::uint64_t>(digit_value(*next++));
    }
    if (!is_digit(*next)) {
        return next;
    }
    while (last - next >= 8) {
        const std::uint64_t bytes = eight_bytes(next);
        const int run = digit_run_length(bytes);
        digits = digits * integer_powers_of_ten[static_cast<std::size_t>(run)] +
                 digit_run_value(bytes, run);
        next += run;
        if (run < 8) {
            return next;
        }
    }
    while (is_digit(*next)) {
        digits = digits * 10 + static_cast<std::uint64_t>(digit_value(*next++));
    }
    return next;
}

// The powers of ten that are exact in double precision.
constexpr std::array<double, 23> exact_powers_of_ten{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The text [first, last) converted to double precision and then rounded to single precision: the
// grade's value. The text is a grade that the syntax has already taken, without a '+'.
ReadResult<float> grade_value(const char* first, const char* last) noexcept
{
    static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
                  "grades are IEEE single precision, converted by way of IEEE double precision");
    double grade = 0.0;
    if (std::from_chars(first, last, grade).ec != std::errc{}) {
        return {ReadStatus::bad_text, 0.0F};
    }
    // Beyond the single-precision range this is an infinity of the grade's sign (IEEE rounding).
    return {ReadStatus::number, static_cast<float>(grade)};
}

// A number, and the white-space character that ends it.
template <typename Number>
TextRead<Number> number_ending_at(ReadResult<Number> number, const char* white_space) noexcept
{
    return {number, number.status == ReadStatus::number ? white_space + 1 : white_space};
}

} // namespace

TextRead<float> read_grade_text(const char* first, const char* last) noexcept
{
    constexpr TextRead<float> unfinished{{ReadStatus::bad_text, 0.0F}, nullptr};
    // No loop here looks for last: each stops at the '\0' there, if not before.
    const char* next = first;
    const bool negative = *next == '-';
    const char* const unsigned_start = next + static_cast<int>(is_sign(*next));
    // Wraps around harmlessly past 19 digits, where the value is left to from_chars anyway.
    std::uint64_t digits = 0;
    next = take_digits(unsigned_start, last, digits);
    std::ptrdiff_t digit_count = next - unsigned_start;
    std::ptrdiff_t fraction_digit_count = 0;
    if (*next == '.') {
        const char* const fraction_start = ++next;
        next = take_digits(next, last, digits);
        fraction_digit_count = next - fraction_start;
        digit_count += fraction_digit_count;
    }
    const char* value_end = next;
    std::int64_t exponent = 0;
    // Most grades end here, at white space; anything else is looked at only after that test.
    if (digit_count == 0 || !is_white_space(*next)) [[unlikely]] {
        if (digit_count == 0) {
            return next == last ? unfinished : TextRead<float>{{ReadStatus::bad_text, 0.0F}, next};
        }
        if (*next == 'e' || *next == 'E') {
            ++next;
            const bool exponent_negative = *next == '-';
            next += static_cast<int>(is_sign(*next));
            const char* const exponent_start = next;
            while (is_digit(*next)) {
                // Saturates far beyond any double's exponent, where from_chars decides.
                exponent = std::min<std::int64_t>(exponent * 10 + digit_value(*next++), 1'000'000);
            }
            // Without exponent digits the letter is taken, and the value is that of the digits.
            if (next != exponent_start) {
                value_end = next;
            }
            exponent = exponent_negative ? -exponent : exponent;
        }
        if (next == last) {
            return unfinished;
        }
        if (!is_white_space(*next)) {
            return {{ReadStatus::bad_text, 0.0F}, next};
        }
    }

    const std::int64_t power = exponent - fraction_digit_count;
    // Up to 15 digits, fewer than 2^53, and a power of ten up to 10^22 are exact in double
    // precision. Anything else, from_chars converts: it takes a '-' but not a '+'.
    if (digit_count > 15 || power < -22 || power > 22) [[unlikely]] {
        return number_ending_at(grade_value(negative ? first : unsigned_start, value_end), next);
    }
    // Both being exact, the one multiplication or division rounds correctly, just as the
    // conversion of the text would (Clinger's fast path).
    const double scale = exact_powers_of_ten[static_cast<std::size_t>(power < 0 ? -power : power)];
    // Signed: converting an unsigned 64-bit integer costs a test of its top bit.
    const auto exact_digits = static_cast<double>(static_cast<std::int64_t>(digits));
    const double magnitude = power < 0 ? exact_digits / scale : exact_digits * scale;
    return {{ReadStatus::number, static_cast<float>(negative ? -magnitude : magnitude)}, next + 1};
}

namespace {

// Feeds the text to a reader's character recogniser, up to the first character that does not
// continue the number.
template <typename Reader, typename Number>
TextRead<Number> read_by_character(Reader& reader, const char* first, const char* last,
                                   bool (Reader::*take)(char) noexcept)
{
    const char* next = first;
    while (next != last && (reader.*take)(*next)) {
        ++next;
    }
    if (next == last) {
        return {{ReadStatus::bad_text, Number{}}, nullptr};
    }
    if (!is_white_space(*next)) {
        return {{ReadStatus::bad_text, Number{}}, next};
    }
    return number_ending_at(reader.read_at_end(), next);
}

} // namespace

TextRead<std::int32_t> read_count_text(const char* first, const char* last) noexcept
{
    // A count is read once in a dialogue: a character at a time is fast enough.
    CountText count;
    return count.read(first, last);
}

TextRead<std::int32_t> CountText::read(const char* first, const char* last) noexcept
{
    return read_by_character<CountText, std::int32_t>(*this, first, last, &CountText::take);
}

bool CountText::take(char c) noexcept
{
    switch (part_) {
    case Part::start:
        if (is_sign(c)) {
            negative_ = c == '-';
            part_ = Part::sign;
            return true;
        }
        [[fallthrough]];
    case Part::sign:
    case Part::digits:
        if (!is_digit(c)) {
            return false;
        }
        part_ = Part::digits;
        // One past the 32-bit range is enough to know the count is out of it.
        if (magnitude_ <= std::int64_t{1} << 31) {
            magnitude_ = magnitude_ * 10 + digit_value(c);
        }
        return true;
    }
    return false;
}

ReadResult<std::int32_t> CountText::read_at_end() const noexcept
{
    const std::int64_t count = negative_ ? -magnitude_ : magnitude_;
    if (part_ != Part::digits || count < std::numeric_limits<std::int32_t>::min() ||
        count > std::numeric_limits<std::int32_t>::max()) {
        return {ReadStatus::bad_text, 0};
    }
    return {ReadStatus::number, static_cast<std::int32_t>(count)};
}

TextRead<float> GradeText::read(const char* first, const char* last) noexcept
{
    return read_by_character<GradeText, float>(*this, first, last, &GradeText::take);
}

bool GradeText::take(char c) noexcept
{
    switch (part_) {
    case Part::start:
        if (is_sign(c)) {
            negative_ = c == '-';
            part_ = Part::sign;
            return true;
        }
        [[fallthrough]];
    case Part::sign:
    case Part::whole:
        if (is_digit(c)) {
            take_digit(c, false);
            part_ = Part::whole;
            return true;
        }
        if (c == '.') {
            part_ = Part::fraction;
            return true;
        }
        break;
    case Part::fraction:
        if (is_digit(c)) {
            take_digit(c, true);
            return true;
        }
        break;
    case Part::exponent_letter:
        if (is_sign(c)) {
            exponent_negative_ = c == '-';
            part_ = Part::exponent_sign;
            return true;
        }
        [[fallthrough]];
    case Part::exponent_sign:
    case Part::exponent:
        if (!is_digit(c)) {
            return false;
        }
        // Past a tenth of the saturation value, one more digit would only overflow.
        exponent_ = exponent_ < saturation / 10 ? exponent_ * 10 + digit_value(c) : saturation;
        part_ = Part::exponent;
        return true;
    }
    if ((c == 'e' || c == 'E') && has_digit_) {
        part_ = Part::exponent_letter;
        return true;
    }
    return false;
}

void GradeText::take_digit(char digit, bool after_point) noexcept
{
    has_digit_ = true;
    if (kept_digit_count_ == 0 && digit == '0') {
        // A leading zero adds nothing before the point, and after it only moves the point.
        if (after_point) {
            scale_ = std::max(scale_ - 1, -saturation);
        }
        return;
    }
    if (kept_digit_count_ < kept_digit_limit) {
        kept_digits_[kept_digit_count_++] = digit;
        if (after_point) {
            scale_ = std::max(scale_ - 1, -saturation);
        }
        return;
    }
    dropped_nonzero_digit_ = dropped_nonzero_digit_ || digit != '0';
    if (!after_point) {
        scale_ = std::min(scale_ + 1, saturation);
    }
}

ReadResult<float> GradeText::read_at_end() const noexcept
{
    if (!has_digit_) {
        return {ReadStatus::bad_text, 0.0F};
    }
    if (kept_digit_count_ == 0) {
        return {ReadStatus::number, negative_ ? -0.0F : 0.0F};
    }

    // The number written out again in the one form from_chars needs: sign, digits, exponent.
    std::array<char, 1 + kept_digit_limit + 1 + 1 + 24>
        text; // NOLINT: only the written part is read
    char* end = text.data();
    if (negative_) {
        *end++ = '-';
    }
    end = std::copy_n(kept_digits_.data(), kept_digit_count_, end);
    std::int64_t power = scale_ + (exponent_negative_ ? -exponent_ : exponent_);
    if (dropped_nonzero_digit_) {
        // The dropped digits only break a tie in the rounding; one nonzero digit says the same.
        *end++ = '1';
        --power;
    }
    // With at most 801 digits, any power beyond this over- or underflows whatever the digits are.
    power = std::clamp<std::int64_t>(power, -100'000, 100'000);
    *end++ = 'e';
    end = std::to_chars(end, text.data() + text.size(), power).ptr;
    return grade_value(text.data(), end);
}
