#include "number_syntax.hpp"

#include <algorithm>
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

} // namespace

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
        exponent_ = std::min(exponent_ * 10 + digit_value(c), saturation);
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
