#pragma once

// What a grade's text is worth, worked out with integers alone: the decimal number rounded to the
// nearest double, ties to even, and that double rounded to float. It depends on no floating-point
// conversion of the platform's, and so is the same oracle on every architecture, whatever its C++
// library does and whatever the precision of its floating-point unit.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace exact {

// An unsigned integer of any size.
class Natural {
  public:
    explicit Natural(std::uint32_t value = 0)
    {
        if (value != 0) {
            limbs_.push_back(value);
        }
    }

    [[nodiscard]] bool is_zero() const { return limbs_.empty(); }

    [[nodiscard]] std::size_t bit_length() const
    {
        return limbs_.empty()
                   ? 0
                   : 32 * limbs_.size() - static_cast<std::size_t>(std::countl_zero(limbs_.back()));
    }

    [[nodiscard]] bool bit(std::size_t at) const
    {
        return at / 32 < limbs_.size() && ((limbs_[at / 32] >> (at % 32)) & 1U) != 0;
    }

    void set_bit(std::size_t at)
    {
        if (limbs_.size() <= at / 32) {
            limbs_.resize(at / 32 + 1);
        }
        limbs_[at / 32] |= std::uint32_t{1} << (at % 32);
    }

    // this = this * factor + addend
    void multiply_add(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            carry += std::uint64_t{limb} * factor;
            limb = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    void shift_left(std::size_t bits)
    {
        for (std::size_t i = 0; i < bits; ++i) {
            multiply_add(2, 0);
        }
    }

    void shift_right_one()
    {
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
            limbs_[i] = (limbs_[i] >> 1) | (next << 31);
        }
        trim();
    }

    [[nodiscard]] bool at_least(const Natural& other) const
    {
        if (limbs_.size() != other.limbs_.size()) {
            return limbs_.size() > other.limbs_.size();
        }
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            if (limbs_[i] != other.limbs_[i]) {
                return limbs_[i] > other.limbs_[i];
            }
        }
        return true;
    }

    // this = this - other, for other not above this
    void subtract(const Natural& other)
    {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t difference =
                std::int64_t{limbs_[i]} - borrow - (i < other.limbs_.size() ? other.limbs_[i] : 0);
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }

  private:
    void trim()
    {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }

    std::vector<std::uint32_t> limbs_; // the lowest first
};

inline Natural power_of_ten(std::size_t exponent)
{
    Natural power(1);
    for (std::size_t i = 0; i < exponent; ++i) {
        power.multiply_add(10, 0);
    }
    return power;
}

// A positive number as mantissa * 2^exponent, with a mantissa of a given number of bits.
struct Binary {
    std::uint64_t mantissa = 0;
    int exponent = 0;
};

// The quotient, which is positive, rounded to `bits` significant bits (at most 64), ties to even.
inline Binary rounded_quotient(Natural dividend, Natural divisor, int bits)
{
    // Scaled so that the integer quotient has bits + 1 or bits + 2 bits: the mantissa, and below
    // it at least the bit that decides the rounding.
    const long scale =
        bits + 1 -
        (static_cast<long>(dividend.bit_length()) - static_cast<long>(divisor.bit_length()));
    if (scale > 0) {
        dividend.shift_left(static_cast<std::size_t>(scale));
    }
    else {
        divisor.shift_left(static_cast<std::size_t>(-scale));
    }
    // Long division, a bit at a time; the dividend is left with the remainder.
    Natural quotient;
    if (dividend.at_least(divisor)) {
        const std::size_t shift = dividend.bit_length() - divisor.bit_length();
        divisor.shift_left(shift);
        for (std::size_t at = shift + 1; at-- > 0;) {
            if (dividend.at_least(divisor)) {
                dividend.subtract(divisor);
                quotient.set_bit(at);
            }
            divisor.shift_right_one();
        }
    }
    const std::size_t length = quotient.bit_length();
    const std::size_t dropped = length - static_cast<std::size_t>(bits);
    Binary made{0, static_cast<int>(dropped) - static_cast<int>(scale)};
    for (std::size_t at = length; at-- > dropped;) {
        made.mantissa = (made.mantissa << 1) | (quotient.bit(at) ? 1U : 0U);
    }
    bool below_half = !dividend.is_zero(); // anything below the deciding bit
    for (std::size_t at = 0; at + 1 < dropped; ++at) {
        below_half = below_half || quotient.bit(at);
    }
    if (quotient.bit(dropped - 1) && (below_half || (made.mantissa & 1U) != 0)) {
        ++made.mantissa;
        if (made.mantissa == 0 || static_cast<int>(std::bit_width(made.mantissa)) > bits) {
            // Rounded up to the next power of two.
            made.mantissa = std::uint64_t{1} << (bits - 1);
            ++made.exponent;
        }
    }
    return made;
}

// The same number rounded again, to fewer bits, ties to even.
inline Binary rounded_again(Binary number, int bits)
{
    const int dropped = static_cast<int>(std::bit_width(number.mantissa)) - bits;
    if (dropped <= 0) {
        return number;
    }
    const std::uint64_t rest = number.mantissa & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    Binary made{number.mantissa >> dropped, number.exponent + dropped};
    if (rest > half || (rest == half && (made.mantissa & 1U) != 0)) {
        ++made.mantissa;
        if (static_cast<int>(std::bit_width(made.mantissa)) > bits) {
            made.mantissa >>= 1;
            ++made.exponent;
        }
    }
    return made;
}

// A decimal number: its digits as an integer, and the power of ten they are multiplied by.
struct Decimal {
    bool negative = false;
    Natural digits;
    long power = 0;
};

// The text of a grade: an optional sign, digits with at most one '.', and an optional exponent.
inline Decimal decimal_of(std::string_view text)
{
    Decimal made;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        made.negative = text[at++] == '-';
    }
    bool after_point = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.') {
            after_point = true;
            continue;
        }
        made.digits.multiply_add(10, static_cast<std::uint32_t>(text[at] - '0'));
        made.power -= after_point ? 1 : 0;
    }
    // The exponent, if any digit follows its letter.
    bool exponent_negative = false;
    if (++at < text.size() && (text[at] == '+' || text[at] == '-')) {
        exponent_negative = text[at++] == '-';
    }
    long exponent = 0;
    for (; at < text.size(); ++at) {
        exponent = exponent * 10 + (text[at] - '0');
    }
    made.power += exponent_negative ? -exponent : exponent;
    return made;
}

// The number rounded as the x87 unit does it when its precision is 64 bits, and the result is
// then stored as a double: to 64 bits, then again to 53.
enum class Rounding : unsigned char { to_double, to_64_bits_then_double };

// The grade that the text is worth, by way of double. Only for grades of a double's normal range,
// whose digits and exponent are a few hundred at most: the arithmetic is simple, and slow.
inline float grade_of(std::string_view text, Rounding rounding = Rounding::to_double)
{
    const Decimal decimal = decimal_of(text);
    if (decimal.digits.is_zero()) {
        return decimal.negative ? -0.0F : 0.0F;
    }
    if (decimal.power < -400 || decimal.power > 400) {
        throw std::out_of_range("too far for the exact grade: " + std::string(text));
    }
    Natural dividend = decimal.digits;
    Natural divisor(1);
    if (decimal.power >= 0) {
        for (long i = 0; i < decimal.power; ++i) {
            dividend.multiply_add(10, 0);
        }
    }
    else {
        divisor = power_of_ten(static_cast<std::size_t>(-decimal.power));
    }
    Binary binary = rounding == Rounding::to_double
                        ? rounded_quotient(dividend, divisor, 53)
                        : rounded_again(rounded_quotient(dividend, divisor, 64), 53);
    if (binary.exponent + 53 > 1024 || binary.exponent < -1074) {
        throw std::out_of_range("beyond a double's normal range: " + std::string(text));
    }
    // Exact: a mantissa of 53 bits, scaled by a power of two within the range.
    const double value = std::ldexp(static_cast<double>(binary.mantissa), binary.exponent);
    return static_cast<float>(decimal.negative ? -value : value);
}

} // namespace exact
