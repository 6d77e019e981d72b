// The readings of one answer against each other: every answer read whole and read in pieces as a
// long one must give the same count or grade, to the bit; where the exact fast path takes a grade,
// the general path must give it too. And both against the exact value of the text, rounded to
// double and then to float, for the grades where rounding is hardest: those near the halfway
// point between two floats.

#include "decimal_writings.hpp"
#include "exact_grade.hpp"
#include "number_syntax.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A reading's answer in one comparable form: its status, and its value's bits.
template <typename Number>
std::pair<ReadStatus, std::uint32_t> made_of(ReadResult<Number> read)
{
    return {read.status,
            read.status == ReadStatus::number ? std::bit_cast<std::uint32_t>(read.number) : 0};
}

// The answer read whole, as the console reads one that ends at white space or at the end of the
// input: a number that stops before its end is bad text. The answer is a std::string's, with its
// '\0' after it.
template <typename Number>
ReadResult<Number> whole(NumberReading<Number> (*read)(const char*, const char*) noexcept,
                         std::string_view answer)
{
    const char* const last = answer.data() + answer.size();
    const NumberReading<Number> reading = read(answer.data(), last);
    return reading.end == last ? reading.result : ReadResult<Number>{ReadStatus::bad_text, {}};
}

ReadResult<float> grade_of(std::string_view answer)
{
    return whole(read_grade, answer);
}

ReadResult<std::int32_t> count_of(std::string_view answer)
{
    return whole(read_count, answer);
}

// The answer read as a long one, in pieces of this size, each followed by a '\0' as the console's
// are: bad text where the reading stops inside a piece, at a character that cannot go on with it.
template <typename Number>
ReadResult<Number> in_pieces(std::string_view answer, std::size_t size)
{
    LongAnswer<Number> reading;
    for (std::size_t at = 0; at < answer.size(); at += size) {
        const std::string piece(answer.substr(at, size));
        const char* const last = piece.data() + piece.size();
        if (reading.read(piece.data(), last) != last) {
            return {ReadStatus::bad_text, {}};
        }
    }
    return reading.result();
}

void expect_same_readings(const std::string& answer)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}}) {
        EXPECT_EQ(made_of(grade_of(answer)), made_of(in_pieces<float>(answer, size)))
            << "grade \"" << answer << "\" in pieces of " << size;
        EXPECT_EQ(made_of(count_of(answer)), made_of(in_pieces<std::int32_t>(answer, size)))
            << "count \"" << answer << "\" in pieces of " << size;
    }
    if (const ReadResult<float> grade = grade_of(answer); grade.status == ReadStatus::number) {
        EXPECT_EQ(made_of(grade), made_of(converted_grade(answer))) << "grade \"" << answer << "\"";
    }
}

// Every text of up to `longest` characters from the alphabet.
template <typename Visit>
void for_every_text(const std::string& alphabet, std::size_t longest, const Visit& visit)
{
    std::string text;
    const auto extend = [&](const auto& self) -> void {
        visit(text);
        if (text.size() == longest) {
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self);
            text.pop_back();
        }
    };
    extend(extend);
}

TEST(NumberSyntax, ReadsEveryShortTextTheSameEveryWay)
{
    // Each part of a grade, and characters that end one too early, among them the neighbours of
    // the digits, '/' and ':'.
    for_every_text("0159.-+eE,/:", 6, expect_same_readings);
}

TEST(NumberSyntax, ReadsDigitRunsTheSameEveryWay)
{
    // Runs of digits around the 19, and values around the 2^53, that the fast path takes, with
    // powers of ten around the 10^22 it takes, as each part of a grade.
    const std::vector<std::pair<std::string, std::string>> around_digit_runs{
        {"", ""},    {"4.", ""},   {"", ".5"},   {"0.", "e-3"}, {"", "e22"}, {"", "e23"},
        {"", "e-7"}, {"-.", "E8"}, {"+", "e+0"}, {"", "."},     {"1e-", ""}, {"", "e-22"}};
    for (const std::string digits :
         {"999999999999999999999", "123456789012345678901", "908070605040302010009",
          "000000000000000000001", "9007199254740991", "9007199254740992", "9007199254740993",
          "0009007199254740993"}) {
        for (std::size_t length = 1; length <= digits.size(); ++length) {
            const std::string run = digits.substr(0, length);
            for (const auto& [before, after] : around_digit_runs) {
                expect_same_readings(before + run + (after == "." ? "." + run : after));
            }
        }
    }
}

// The decimal digits and exponent of a double written with a number of significant digits.
Decimal decimal(double value, int significant_digits)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*e", significant_digits - 1, value);
    const std::string written = text.data();
    const std::size_t e = written.find('e');
    Decimal made;
    for (std::size_t i = 0; i < e; ++i) {
        if (written[i] != '.') {
            made.digits += written[i];
        }
    }
    made.exponent = std::stoi(written.substr(e + 1));
    return made;
}

// The decimal one unit up or down in its last digit.
Decimal neighbour(Decimal decimal, int step)
{
    std::string& digits = decimal.digits;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const int digit = digits[i] - '0' + step;
        if (digit >= 0 && digit <= 9) {
            digits[i] = static_cast<char>('0' + digit);
            return decimal;
        }
        digits[i] = step > 0 ? '0' : '9';
    }
    return decimal; // all nines up, or all zeros down: another text near the tie all the same
}

TEST(NumberSyntax, RoundsGradesNearFloatTiesByWayOfDouble)
{
    std::mt19937_64 random(20261220);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<std::uint32_t> mantissa(0, (1U << 23) - 1);
    std::uniform_int_distribution<int> significant_digits(8, 19);
    for (int i = 0; i < 20'000; ++i) {
        // A float around a grade's size or far from it, and the point halfway to the next one.
        const float below =
            std::ldexp(1.0F + static_cast<float>(mantissa(random)) * 0x1p-23F, exponent(random));
        const float above = std::nextafter(below, 2 * below);
        const double halfway = (static_cast<double>(below) + static_cast<double>(above)) / 2;
        const Decimal written = decimal(halfway, significant_digits(random));
        for (const Decimal& near : {written, neighbour(written, 1), neighbour(written, -1)}) {
            for (const std::string& text : writings(near)) {
                const ReadResult<float> read = grade_of(text);
                ASSERT_EQ(read.status, ReadStatus::number) << text;
                const float exact = exact::grade_of(text);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(read.number),
                          std::bit_cast<std::uint32_t>(exact))
                    << "\"" << text << "\": " << read.number << " instead of " << exact;
                expect_same_readings(text);
            }
        }
    }
}

} // namespace
