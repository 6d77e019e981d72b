#include "number_syntax.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

constexpr bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool is_sign(char c) noexcept
{
    return c == '+' || c == '-';
}

// The grammar, written once for both readings of a number: the digits go to `digits`, which
// keeps what its reading needs of them. Reads the text at next up to the '\0' at last, and
// answers where it stops. A piece of a long answer may end after the exponent's letter, before
// its sign; everywhere else the '\0' stops it, as any character that cannot go on with the number
// does.
template <typename Digits>
const char* scan_number(NumberScan& scan, Digits& digits, const char* next, const char* last)
{
    using Part = NumberScan::Part;
    switch (scan.part) {
    case Part::start:
        if (is_sign(*next)) {
            scan.negative = *next++ == '-';
        }
        scan.part = Part::integer;
        [[fallthrough]];
    case Part::integer:
        // Digits with at most one '.', on either side of it.
        next = digits.take(next, false);
        if (*next != '.') {
            break;
        }
        ++next;
        scan.part = Part::fraction;
        [[fallthrough]];
    case Part::fraction:
        next = digits.take(next, true);
        break;
    case Part::exponent_letter:
    case Part::exponent:
        break;
    }
    // The exponent's letter is taken only after a digit, and even when no digit follows it.
    if (scan.part < Part::exponent_letter) {
        if ((*next != 'e' && *next != 'E') || !digits.any()) {
            return next;
        }
        ++next;
        scan.part = Part::exponent_letter;
    }
    if (scan.part == Part::exponent_letter && next != last) {
        if (is_sign(*next)) {
            scan.exponent_negative = *next++ == '-';
        }
        scan.part = Part::exponent;
    }
    // It stops growing far beyond any double's, even with the scale of a long answer, and far
    // from overflow.
    for (; is_digit(*next); ++next) {
        scan.exponent = std::min<std::int64_t>(scan.exponent * 10 + (*next - '0'), 1LL << 50);
    }
    return next;
}

// The digits of a number that lies whole in the text: how many, and their value while exact.
struct CountedDigits {
    std::uint64_t value = 0; // exact while there are at most 19 digits
    std::int64_t count = 0;  // leading zeros included
    std::int64_t after_point = 0;

    const char* take(const char* next, bool fraction) noexcept
    {
        const char* const first = next;
        for (; is_digit(*next); ++next) {
            value = value * 10 + static_cast<std::uint64_t>(*next - '0');
        }
        count += next - first;
        after_point += fraction ? next - first : 0;
        return next;
    }

    [[nodiscard]] bool any() const noexcept { return count != 0; }
};

// The text without a leading '+', which std::from_chars does not take.
std::string_view without_plus(std::string_view text) noexcept
{
    return text.starts_with('+') ? text.substr(1) : text;
}

// The count of a text that the grammar takes as one.
ReadResult<std::int32_t> count_value(std::string_view text) noexcept
{
    const std::string_view digits = without_plus(text);
    std::int32_t count = 0;
    if (std::from_chars(digits.data(), digits.data() + digits.size(), count).ec != std::errc{}) {
        return {ReadStatus::out_of_range, 0};
    }
    return {ReadStatus::number, count};
}

} // namespace

NumberReading<std::int32_t> read_count(const char* first, const char* last) noexcept
{
    NumberScan scan;
    CountedDigits digits;
    const char* const end = scan_number(scan, digits, first, last);
    if (scan.part != NumberScan::Part::integer || !digits.any()) {
        return {{ReadStatus::bad_text, 0}, end};
    }
    return {count_value({first, static_cast<std::size_t>(end - first)}), end};
}

NumberReading<float> read_grade(const char* first, const char* last) noexcept
{
    // Digits of a value up to 2^53 and powers of ten up to 10^22 are exact in double precision.
    // Both exact, the one multiplication or division rounds correctly, just as the conversion of
    // the text does (Clinger's fast path): the dialogue takes a third less time.
    static constexpr std::array<double, 23> powers_of_ten{
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    NumberScan scan;
    CountedDigits digits;
    const char* const end = scan_number(scan, digits, first, last);
    const std::int64_t power =
        (scan.exponent_negative ? -scan.exponent : scan.exponent) - digits.after_point;
    if (!digits.any()) {
        return {{ReadStatus::bad_text, 0.0F}, end};
    }
    if (digits.count > 19 || digits.value > (std::uint64_t{1} << 53) || power < -22 || power > 22) {
        return {converted_grade({first, static_cast<std::size_t>(end - first)}), end};
    }
    const auto value = static_cast<double>(static_cast<std::int64_t>(digits.value));
    const double scale = powers_of_ten[static_cast<std::size_t>(power < 0 ? -power : power)];
    const double grade = power < 0 ? value / scale : value * scale;
    return {{ReadStatus::number, static_cast<float>(scan.negative ? -grade : grade)}, end};
}

ReadResult<float> converted_grade(std::string_view text) noexcept
{
    static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
                  "grades are IEEE single precision, converted by way of IEEE double precision");
    // It stops before an exponent letter that no digit follows, as the grammar has it.
    const std::string_view grade = without_plus(text);
    double value = 0.0;
    if (std::from_chars(grade.data(), grade.data() + grade.size(), value).ec != std::errc{}) {
        return {ReadStatus::bad_text, 0.0F};
    }
    // Beyond the single-precision range this is an infinity of the grade's sign.
    return {ReadStatus::number, static_cast<float>(value)};
}

const char* KeptDigits::take(const char* next, bool after_point) noexcept
{
    for (; is_digit(*next); ++next) {
        any_digit = true;
        if (kept_count == 0 && *next == '0') {
            // A leading zero adds nothing before the point, and after it only moves the point.
            scale -= after_point ? 1 : 0;
        }
        else if (kept_count < kept.size()) {
            kept[kept_count++] = *next;
            scale -= after_point ? 1 : 0;
        }
        else {
            dropped_nonzero_digit = dropped_nonzero_digit || *next != '0';
            scale += after_point ? 0 : 1;
        }
    }
    return next;
}

template <typename Number>
const char* LongAnswer<Number>::read(const char* first, const char* last) noexcept
{
    return scan_number(scan_, digits_, first, last);
}

template <typename Number>
ReadResult<Number> LongAnswer<Number>::result() const noexcept
{
    constexpr ReadResult<Number> bad_text{ReadStatus::bad_text, Number{}};
    if (!digits_.any() ||
        (std::is_same_v<Number, std::int32_t> && scan_.part != NumberScan::Part::integer)) {
        return bad_text;
    }
    // A short text of the same value: the sign, the kept digits and a power of ten.
    std::array<char, 832> text{};
    char* end = text.data();
    if (scan_.negative) {
        *end++ = '-';
    }
    end = std::copy_n(digits_.kept.data(), digits_.kept_count, end);
    std::int64_t power =
        digits_.scale + (scan_.exponent_negative ? -scan_.exponent : scan_.exponent);
    if (digits_.kept_count == 0) {
        *end++ = '0';
    }
    else if (digits_.dropped_nonzero_digit) {
        // The dropped digits only break a tie in the rounding; one nonzero digit says the same.
        *end++ = '1';
        --power;
    }
    if (power != 0) {
        // With at most 801 digits, any power beyond this over- or underflows whatever they are.
        // A count with more digits than are kept has one, where its conversion stops: the kept
        // digits alone are far beyond any count.
        *end++ = 'e';
        end = std::to_chars(end, text.data() + text.size(),
                            std::clamp<std::int64_t>(power, -100'000, 100'000))
                  .ptr;
    }
    const std::string_view short_text(text.data(), static_cast<std::size_t>(end - text.data()));
    if constexpr (std::is_same_v<Number, std::int32_t>) {
        return count_value(short_text);
    }
    else {
        return converted_grade(short_text);
    }
}

template class LongAnswer<std::int32_t>;
template class LongAnswer<float>;
