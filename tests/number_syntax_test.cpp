// The one-pass reading of a grade in the buffer against the recogniser, which reads it a
// character at a time: both must give the same answer, the same value to the bit and the same
// end, for every text. And both against the exact value of the text, rounded to double and then
// to float, for the grades where rounding is hardest: those near the halfway point between two
// floats.

#include "decimal_writings.hpp"
#include "exact_grade.hpp"
#include "number_syntax.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// White space after the text, with room for the eight-byte reads of long digit runs.
const std::string room_after = "\n" + std::string(16, ' ');

struct Answer {
    bool complete = false;
    ReadStatus status = ReadStatus::end_of_input;
    std::uint32_t bits = 0; // of the value, for a number
    std::ptrdiff_t end = 0; // where reading stopped, from the start of the text

    bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& made, std::ostream* out)
{
    *out << (made.complete ? "complete" : "incomplete") << ", status "
         << static_cast<int>(made.status) << ", bits " << made.bits << ", end " << made.end;
}

// The answer of a reading whose text began at start.
Answer answer(const Recognition<float>& read, const char* start)
{
    Answer made{read.complete(), read.result.status};
    if (made.complete) {
        made.end = read.end - start;
        if (made.status == ReadStatus::number) {
            made.bits = std::bit_cast<std::uint32_t>(read.result.number);
        }
    }
    return made;
}

// The recogniser fed the input one character at a time, as a terminal may deliver it, each with
// the '\0' after it that the console's buffer has.
Answer read_by_character(const std::string& input)
{
    GradeRecogniser recogniser;
    for (std::size_t at = 0; at < input.size(); ++at) {
        const std::array<char, 2> piece{input[at], '\0'};
        if (const auto read = recogniser.read(piece.data(), piece.data() + 1); read.complete()) {
            Answer made = answer(read, piece.data());
            made.end += static_cast<std::ptrdiff_t>(at);
            return made;
        }
    }
    return answer({recogniser.read_at_end(), input.data() + input.size()}, input.data());
}

void expect_same_grade(const std::string& text)
{
    const std::string input = text + room_after;
    // std::string keeps a '\0' after its text, as the console's buffer does.
    const Answer buffered =
        answer(read_buffered_grade(input.data(), input.data() + input.size()), input.data());
    EXPECT_EQ(buffered, read_by_character(input)) << "grade \"" << text << "\"";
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

TEST(NumberSyntax, ReadsEveryShortTextAsTheRecogniserDoes)
{
    // Each part of a grade, and characters that end one too early, among them the neighbours of
    // the digits, '/' and ':'.
    for_every_text("0159.-+eE,/:", 6, expect_same_grade);
}

// A run of digits alone and as each part of a grade ("." after it: the run again after a point).
const std::vector<std::pair<std::string, std::string>> around_digit_runs{
    {"", ""},    {"4.", ""},  {"", ".5"}, {"0.", "e-3"}, {"", "e22"},  {"", "e23"},
    {"1e-", ""}, {"4.", ":"}, {"", "/5"}, {"-.", ""},    {"+", "E+0"}, {"", "."}};

TEST(NumberSyntax, ReadsLongDigitRunsAsTheRecogniserDoes)
{
    // Runs around the lengths that are read eight digits at a time, and around the 15 digits
    // and the power of ten that one exact operation takes.
    for (const std::string digits : {"999999999999999999999", "123456789012345678901",
                                     "908070605040302010009", "000000000000000000001"}) {
        for (std::size_t length = 1; length <= digits.size(); ++length) {
            const std::string run = digits.substr(0, length);
            for (const auto& [before, after] : around_digit_runs) {
                std::string text = before;
                text.append(run).append(after == "." ? "." + run : after);
                expect_same_grade(text);
            }
        }
    }
    for (const char* text :
         {"9007199254740992", "9007199254740993", "123456789012345.6", "1234567890123456",
          "4.33333333", "3.84133400", "43333333e-7", "0.000000000000000000001", "1e-22", "1e-23",
          "1.000000059604644887", "4.50000000000000000", "12345678.12345678"}) {
        expect_same_grade(text);
    }
}

TEST(NumberSyntax, EndsNumbersAtTheWhiteSpaceOfTheCLocaleAlone)
{
    // Every byte after a number of each kind, but those that may go on with it: only the C
    // locale's white space ends it, and that one character is taken with it.
    for (int code = 1; code < 256; ++code) {
        const char after = static_cast<char>(code);
        if (std::isdigit(code) != 0 || std::string_view(".eE").find(after) != std::string::npos) {
            continue;
        }
        const bool ends = std::isspace(code) != 0;
        for (const std::string number : {"4", "4.5", "43e-1"}) {
            std::string input = number;
            input.append(1, after).append(room_after);
            const Recognition<float> grade =
                read_buffered_grade(input.data(), input.data() + input.size());
            const auto grade_end = static_cast<std::size_t>(grade.end - input.data());
            EXPECT_EQ(grade.result.status == ReadStatus::number, ends) << number << " " << code;
            EXPECT_EQ(grade_end, number.size() + (ends ? 1 : 0)) << number << " " << code;
            if (number == "4") {
                CountRecogniser count;
                EXPECT_EQ(count.read(input.data(), input.data() + input.size()).result.status ==
                              ReadStatus::number,
                          ends)
                    << code;
            }
            expect_same_grade(number + after);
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
                const std::string input = text + room_after;
                const Recognition<float> read =
                    read_buffered_grade(input.data(), input.data() + input.size());
                ASSERT_TRUE(read.complete() && read.result.status == ReadStatus::number) << text;
                const float exact = exact::grade_of(text);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(read.result.number),
                          std::bit_cast<std::uint32_t>(exact))
                    << "\"" << text << "\": " << read.result.number << " instead of " << exact;
                expect_same_grade(text);
            }
        }
    }
}

} // namespace
