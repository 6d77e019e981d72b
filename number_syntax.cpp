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

// Digits times a power of ten are exact in double precision when the digits' value is at most
// 2^53, as it is for every number of 15 digits, and the power of ten at most 10^22.
constexpr std::ptrdiff_t exact_digit_limit = 15;
constexpr std::uint64_t exact_value_limit = std::uint64_t{1} << 53;
// Digits that a 64-bit value holds whatever they are: fewer than 10^19.
constexpr std::ptrdiff_t whole_digit_limit = 19;
constexpr std::int64_t exact_power_limit = 22;
constexpr std::array<double, exact_power_limit + 1> exact_powers_of_ten{
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The grade whose digits and power of ten are exact in double precision. Both being exact, the one
// multiplication or division rounds correctly, just as the conversion of the text would
// (Clinger's fast path).
float exact_grade(std::uint64_t digits, std::int64_t power, bool negative) noexcept
{
    const double scale = exact_powers_of_ten[static_cast<std::size_t>(power < 0 ? -power : power)];
    // Signed: converting an unsigned 64-bit integer costs a test of its top bit.
    const auto exact_digits = static_cast<double>(static_cast<std::int64_t>(digits));
    double value = power < 0 ? exact_digits / scale : exact_digits * scale;
    // Rare in grades: laid out away from the common path.
    if (negative) [[unlikely]] {
        value = -value;
    }
    return static_cast<float>(value);
}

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

// Where the reading of a number stopped: at white space, which ends a number; at the end of the
// text, where the number may go on in the input that follows; or at any other character, which
// makes it bad text.
enum class Stop : std::uint8_t { at_white_space, at_end_of_text, at_other };

struct Stopped {
    const char* at;
    Stop why;
};

// Where a number stops before the character at next, which does not go on with it.
Stopped stopped_at(const char* next, const char* last) noexcept
{
    if (is_white_space(*next)) [[likely]] {
        return {next, Stop::at_white_space};
    }
    return {next, next == last ? Stop::at_end_of_text : Stop::at_other};
}

// A number that did not stop at white space: incomplete at the end of the text, where it may go
// on in the input that follows, and bad text anywhere else.
template <typename Number>
Recognition<Number> not_ended(Stopped stopped) noexcept
{
    return {{ReadStatus::bad_text, Number{}},
            stopped.why == Stop::at_end_of_text ? nullptr : stopped.at};
}

// A number that stopped at white space, which it takes with it, unless it is bad text after all
// (without a digit, or out of range).
template <typename Number>
Recognition<Number> ended_at(ReadResult<Number> number, const char* white_space) noexcept
{
    return {number, number.status == ReadStatus::number ? white_space + 1 : white_space};
}

// The exponent of a grade, after its letter: an optional sign, then digits, or none, for the
// letter is taken all the same.
Stopped scan_exponent(GradeScan& scan, const char* next, const char* last) noexcept
{
    if (scan.part == GradeScan::Part::exponent_letter) {
        if (next == last) {
            return {last, Stop::at_end_of_text};
        }
        scan.exponent_negative = *next == '-';
        next += static_cast<int>(is_sign(*next));
        scan.part = GradeScan::Part::exponent;
    }
    for (; is_digit(*next); ++next) {
        scan.exponent = scan.exponent < GradeScan::saturation / 10
                            ? scan.exponent * 10 + digit_value(*next)
                            : GradeScan::saturation;
    }
    return stopped_at(next, last);
}

// The grammar of a grade, written once, for both readings of one. It reads the text at next up to
// the '\0' at last, and answers where it stopped: at the white space after the grade, at last when
// all of the text was taken and the grade may go on, or at the first character that does not go
// on with it. What it has seen is in scan, and the digits go to digits, which keeps them as its
// reading needs; so it can stop at the end of one piece of input and go on with the next.
template <typename Digits>
Stopped scan_grade(GradeScan& scan, Digits& digits, const char* next, const char* last) noexcept
{
    using Part = GradeScan::Part;
    switch (scan.part) {
    case Part::start:
        // An optional sign.
        if (next == last) {
            return {last, Stop::at_end_of_text};
        }
        scan.negative = *next == '-';
        next += static_cast<int>(is_sign(*next));
        scan.part = Part::digits;
        [[fallthrough]];
    case Part::digits:
        // Digits with at most one '.', on either side of it.
        next = digits.take(next, last, false);
        if (*next == '.') {
            ++next;
            scan.part = Part::fraction;
            next = digits.take(next, last, true);
        }
        break;
    case Part::fraction:
        next = digits.take(next, last, true);
        break;
    case Part::exponent_letter:
    case Part::exponent:
        return scan_exponent(scan, next, last);
    }
    // After the digits, most often the white space that ends the grade; or the exponent's letter,
    // taken only after a digit.
    if (is_white_space(*next)) [[likely]] {
        return {next, Stop::at_white_space};
    }
    if ((*next == 'e' || *next == 'E') && digits.any()) {
        scan.part = Part::exponent_letter;
        return scan_exponent(scan, next + 1, last);
    }
    return {next, next == last ? Stop::at_end_of_text : Stop::at_other};
}

// The digits of a grade that lies whole in the buffer: how many there are, and their value while
// it is exact. When they are too many for that, the grade's text in the buffer is converted.
struct BufferedDigits {
    // Wraps around harmlessly past 19 digits, where the text is converted instead.
    std::uint64_t value = 0;
    std::ptrdiff_t count = 0;
    std::ptrdiff_t after_point = 0;

    const char* take(const char* next, const char* last, bool fraction) noexcept
    {
        const char* const end = take_digits(next, last, value);
        count += end - next;
        after_point += fraction ? end - next : 0;
        return end;
    }

    [[nodiscard]] bool any() const noexcept { return count != 0; }
};

} // namespace

Recognition<float> read_buffered_grade(const char* first, const char* last) noexcept
{
    GradeScan scan;
    BufferedDigits digits;
    const Stopped stopped = scan_grade(scan, digits, first, last);
    if (stopped.why != Stop::at_white_space) [[unlikely]] {
        return not_ended<float>(stopped);
    }
    const std::int64_t power =
        (scan.exponent_negative ? -scan.exponent : scan.exponent) - digits.after_point;
    // From 1 to 15 digits, in one test.
    if (static_cast<std::size_t>(digits.count - 1) < std::size_t{exact_digit_limit} &&
        power >= -exact_power_limit && power <= exact_power_limit) [[likely]] {
        return ended_at<float>(
            {ReadStatus::number, exact_grade(digits.value, power, scan.negative)}, stopped.at);
    }
    if (!digits.any()) {
        return ended_at<float>({ReadStatus::bad_text, 0.0F}, stopped.at);
    }
    // More digits, but a value that is exact all the same, and kept whole while they are few
    // enough: leading zeros add nothing to it, as in 0.0000000000000005. Tested only here, off
    // the common path, and written out again: shared with the test above, in a lambda or a
    // variable, it makes the loop over the grades longer.
    if (digits.count <= whole_digit_limit && digits.value <= exact_value_limit &&
        power >= -exact_power_limit && power <= exact_power_limit) {
        return ended_at<float>(
            {ReadStatus::number, exact_grade(digits.value, power, scan.negative)}, stopped.at);
    }
    // The grade's text from its sign or first digit on: from_chars takes a '-' but not a '+', and
    // stops before an exponent letter that no digit follows.
    return ended_at(grade_value(first + static_cast<int>(*first == '+'), stopped.at), stopped.at);
}

Recognition<std::int32_t> CountRecogniser::read(const char* first, const char* last) noexcept
{
    const char* next = first;
    while (next != last && take(*next)) {
        ++next;
    }
    const Stopped stopped = stopped_at(next, last);
    if (stopped.why != Stop::at_white_space) {
        return not_ended<std::int32_t>(stopped);
    }
    return ended_at(read_at_end(), stopped.at);
}

bool CountRecogniser::take(char c) noexcept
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

ReadResult<std::int32_t> CountRecogniser::read_at_end() const noexcept
{
    const std::int64_t count = negative_ ? -magnitude_ : magnitude_;
    if (part_ != Part::digits || count < std::numeric_limits<std::int32_t>::min() ||
        count > std::numeric_limits<std::int32_t>::max()) {
        return {ReadStatus::bad_text, 0};
    }
    return {ReadStatus::number, static_cast<std::int32_t>(count)};
}

Recognition<float> GradeRecogniser::read(const char* first, const char* last) noexcept
{
    const Stopped stopped = scan_grade(scan_, digits_, first, last);
    if (stopped.why != Stop::at_white_space) {
        return not_ended<float>(stopped);
    }
    return ended_at(read_at_end(), stopped.at);
}

const char* KeptDigits::take(const char* next, const char* /*last*/, bool after_point) noexcept
{
    for (; is_digit(*next); ++next) {
        take_digit(*next, after_point);
    }
    return next;
}

void KeptDigits::take_digit(char digit, bool after_point) noexcept
{
    has_digit_ = true;
    if (kept_count_ == 0 && digit == '0') {
        // A leading zero adds nothing before the point, and after it only moves the point.
        if (after_point) {
            scale_ = std::max(scale_ - 1, -saturation);
        }
        return;
    }
    if (kept_count_ < limit) {
        kept_[kept_count_++] = digit;
        leading_value_ = leading_value_ * 10 + static_cast<std::uint64_t>(digit_value(digit));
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

ReadResult<float> KeptDigits::grade(const GradeScan& scan) const noexcept
{
    if (!has_digit_) {
        return {ReadStatus::bad_text, 0.0F};
    }
    if (kept_count_ == 0) {
        return {ReadStatus::number, scan.negative ? -0.0F : 0.0F};
    }
    std::int64_t power = scale_ + (scan.exponent_negative ? -scan.exponent : scan.exponent);
    if (static_cast<std::ptrdiff_t>(kept_count_) <= exact_digit_limit &&
        power >= -exact_power_limit && power <= exact_power_limit) {
        return {ReadStatus::number, exact_grade(leading_value_, power, scan.negative)};
    }

    // The number written out again in the one form from_chars needs: sign, digits, exponent.
    std::array<char, 1 + limit + 1 + 1 + 24> text; // NOLINT: only the written part is read
    char* end = text.data();
    if (scan.negative) {
        *end++ = '-';
    }
    end = std::copy_n(kept_.data(), kept_count_, end);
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
