#include "number_syntax.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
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

constexpr std::array<double, 20> powers_of_ten{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                               1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                               1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// digits / 10^fraction_digit_count, both exact in double precision: the one division rounds
// correctly, just as the conversion of the text would (Clinger's fast path).
float plain_value(bool negative, std::uint64_t digits, std::size_t fraction_digit_count) noexcept
{
    const double magnitude =
        static_cast<double>(digits) / powers_of_ten[fraction_digit_count]; // at most 19
    return static_cast<float>(negative ? -magnitude : magnitude);
}

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high_bits = ones * 0x80;

// The lowest count bytes of a word, for a count from 0 to 7.
constexpr std::uint64_t low_bytes(int count) noexcept
{
    return (std::uint64_t{1} << (8 * count)) - 1;
}

// The number written by eight digit values (0 to 9), the first in the lowest byte (Lemire).
constexpr std::uint64_t eight_digits_value(std::uint64_t digits) noexcept
{
    digits = digits * 10 + (digits >> 8);
    return (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
}

// A plain grade of at most 7 characters after its sign, read from the 8 bytes at next without a
// branch on its length or its characters: grades of different lengths follow each other at
// random, and such branches would be mispredicted at nearly every grade.
PlainGrade read_short_plain_grade(bool negative, const char* next) noexcept
{
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, next, sizeof bytes);
    // Per byte: digits become 0 to 9, and a high bit marks each byte that is not a digit...
    const std::uint64_t values = bytes ^ (ones * '0');
    const std::uint64_t non_digits =
        (((values & ~high_bits) + ones * (0x80 - 10)) | values) & high_bits;
    // ...or that is a '.'.
    const std::uint64_t from_point = bytes ^ (ones * '.');
    const std::uint64_t points =
        ~(((from_point & ~high_bits) + ~high_bits) | from_point) & high_bits;
    const std::uint64_t ends = non_digits & ~points;
    if (ends == 0) {
        return {};
    }
    const int length = std::countr_zero(ends) / 8;
    const std::uint64_t points_inside = points & low_bytes(length);
    const bool has_point = points_inside != 0;
    const bool has_second_point = (points_inside & (points_inside - 1)) != 0;
    const int digit_count = length - static_cast<int>(has_point);
    if (!is_white_space(next[length]) || has_second_point || digit_count == 0) {
        return {};
    }
    // Where the point is; without one, a mark just past the end stands for it. (Computed, not
    // chosen: a branch on whether there is a point would be mispredicted as often.)
    const int point_at = std::countr_zero(points_inside | std::uint64_t{0x80} << (8 * length)) / 8;
    const int fraction_digit_count = length - point_at - static_cast<int>(has_point);
    // The digits without the point, moved up so that zero bytes stand before them as leading
    // zeros.
    const std::uint64_t token = values & low_bytes(length);
    const std::uint64_t digits =
        (token & low_bytes(point_at)) | ((token >> 8) & ~low_bytes(point_at));
    return {plain_value(negative, eight_digits_value(digits << (8 * (8 - digit_count))),
                        static_cast<std::size_t>(fraction_digit_count)),
            next + length};
}

} // namespace

PlainGrade read_plain_grade(const char* first, const char* last) noexcept
{
    const char* next = first;
    const bool negative = next != last && *next == '-';
    if (next != last && is_sign(*next)) {
        ++next;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (last - next >= 8) {
            if (const PlainGrade grade = read_short_plain_grade(negative, next); grade.end) {
                return grade;
            }
        }
    }
    // Wraps around harmlessly past 19 digits, where the text is left to GradeText anyway.
    std::uint64_t digits = 0;
    const char* const whole_start = next;
    while (next != last && is_digit(*next)) {
        digits = digits * 10 + static_cast<std::uint64_t>(digit_value(*next++));
    }
    const auto whole_digit_count = next - whole_start;
    std::ptrdiff_t fraction_digit_count = 0;
    if (next != last && *next == '.') {
        const char* const fraction_start = ++next;
        while (next != last && is_digit(*next)) {
            digits = digits * 10 + static_cast<std::uint64_t>(digit_value(*next++));
        }
        fraction_digit_count = next - fraction_start;
    }
    const auto digit_count = whole_digit_count + fraction_digit_count;
    if (digit_count == 0 || digit_count > 19 || next == last || !is_white_space(*next) ||
        digits > std::uint64_t{1} << 53) {
        return {};
    }
    return {plain_value(negative, digits, static_cast<std::size_t>(fraction_digit_count)), next};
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

std::optional<std::int32_t> CountText::value() const noexcept
{
    if (part_ != Part::digits) {
        return std::nullopt;
    }
    const std::int64_t count = negative_ ? -magnitude_ : magnitude_;
    if (count < std::numeric_limits<std::int32_t>::min() ||
        count > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(count);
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

std::optional<float> GradeText::value() const noexcept
{
    static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
                  "grades are IEEE single precision, converted by way of IEEE double precision");
    if (!has_digit_) {
        return std::nullopt;
    }
    if (kept_digit_count_ == 0) {
        return negative_ ? -0.0F : 0.0F;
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

    double grade = 0.0;
    if (std::from_chars(text.data(), end, grade).ec != std::errc{}) {
        return std::nullopt;
    }
    // Beyond the single-precision range this is an infinity of the grade's sign (IEEE rounding).
    return static_cast<float>(grade);
}
