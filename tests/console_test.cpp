// The console's output: what it writes, and what it does when the output is lost.

#include "grade_prompt.hpp"
#include "memory_console.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// The flush must come before the output is read, or text still in the console's buffer would be
// missing from the result.
std::string written(float number)
{
    MemoryConsole memory;
    memory.console().write(number);
    memory.console().flush();
    return memory.output();
}

TEST(Console, WritesTheMeanInGeneralNotationWithSixDigits)
{
    // Both NaN rows expect the same text, so the sign bit of a NaN must not show, while that of
    // zero and infinity must.
    const struct {
        float mean;
        const char* text;
    } rows[] = {
        {4.5F, "4.5"},
        {13.0F / 3.0F, "4.33333"},
        {5.0F, "5"},
        {0.0F, "0"},
        {-0.0F, "-0"},
        {0.0001F, "0.0001"},
        {0.00001F, "1e-05"},
        {2.5e6F, "2.5e+06"},
        {123456.0F, "123456"},
        {1234567.0F, "1.23457e+06"},
        {999999.5F, "1e+06"},
        {-2.75F, "-2.75"},
        {std::numeric_limits<float>::max(), "3.40282e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(written(row.mean), row.text);
    }
}

TEST(Console, WritesEveryMeanAsPrintfInTheCLocaleDoes)
{
    std::mt19937 bits(20261220);
    for (int i = 0; i < 200'000; ++i) {
        const auto mean = std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
        // printf may write a negative NaN as -nan, which the console does not, so the two cannot
        // be compared here.
        if (std::isnan(mean)) {
            continue;
        }
        std::array<char, 64> expected{};
        // The float widens to double exactly, so printf rounds the same value that the console was
        // given.
        std::snprintf(expected.data(), expected.size(), "%g", static_cast<double>(mean));
        ASSERT_EQ(written(mean), expected.data()) << "bits " << std::bit_cast<std::uint32_t>(mean);
    }
}

TEST(Console, KeepsOrderAcrossFullBuffers)
{
    MemoryConsole memory;
    std::string expected;
    for (int i = 1; i <= 20'000; ++i) {
        memory.console().write("grade ");
        memory.console().write(": ");
        expected += "grade : ";
    }
    const std::string long_text(200'000, 'x');
    memory.console().write(long_text);
    expected += long_text;
    EXPECT_LT(memory.flushes().size(), 20U);
    memory.console().flush();
    EXPECT_EQ(memory.output(), expected);
}

TEST(Console, ReportsLostOutput)
{
    MemoryConsole memory({}, MemoryConsole::buffer_size, true);
    memory.console().write("the mean: ");
    EXPECT_THROW(memory.console().flush(), OutputLost);
}

TEST(Console, ShowsEachAnswerAsATerminalShowsItTyped)
{
    const std::string forty(40, 'x');
    const struct {
        std::string input;
        std::string shown; // for a count, then grades, to the end of the input
    } rows[] = {
        {"3 5\t4.5\n-4", "3\n5\n4.5\n-4\n"},
        // A bad answer with the rest of its line, which is dropped with it; never a CR.
        {"2\r\n4,5 3 3\r\n4\r\n", "2\n4,5 3 3\n4\n"},
        {"2\r4,5\t3\r4", "2\n4,5 3\n4\n"},
        // Control characters as '?', so that a file cannot drive the terminal: ESC, DEL, and
        // U+009B, which some terminals take as ESC [.
        {"1\n\x1b[2J\x7f\xc2\x9b"
         "5\n",
         "1\n?[2J??5\n"},
        // Letters as they are; bytes that are no part of a UTF-8 character as U+FFFD: a file in
        // code page 1250, a character written too long, a surrogate, one cut short.
        {"\xc5\x81\xc3\xb3\x64\xc5\xba \xb3\xea \xc0\xaf \xed\xa0\x80 \xe6\x97",
         "\xc5\x81\xc3\xb3\x64\xc5\xba \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd "
         "\xef\xbf\xbd \xef\xbf\xbd\n"},
        // A byte-order mark, at the start or later, is never shown.
        {"\xef\xbb\xbf"
         "3 \xef\xbb\xbf"
         "4",
         "3\n4\n"},
        // An answer too long for the line: its start and "...".
        {"1\n" + forty + "\n" + forty + "x\n", "1\n" + forty + "\n" + forty + "...\n"},
        {"1 " + std::string(100'000, '0') + "5", "1\n" + std::string(40, '0') + "...\n"},
        // Nothing at the end of the input.
        {"", ""},
        {" \n", ""},
    };
    for (const auto& row : rows) {
        for (const std::size_t piece_size : {std::size_t{1}, MemoryConsole::buffer_size}) {
            SCOPED_TRACE("input \"" + row.input.substr(0, 20) + "\" in pieces of " +
                         std::to_string(piece_size));
            MemoryConsole memory(row.input, piece_size);
            Console& console = memory.console();
            console.show_answers();
            for (bool count = true;; count = false) {
                const ReadStatus status =
                    count ? console.read_count().status : console.read_grade().status;
                if (status == ReadStatus::end_of_input) {
                    break;
                }
                if (status != ReadStatus::number) {
                    console.drop_rest_of_line();
                }
            }
            console.flush();
            EXPECT_EQ(memory.output(), row.shown);
        }
    }
}

TEST(GradePrompt, CountsTheIndexUpAcrossEveryNewDigit)
{
    // Runs of indexes through each change in their number of digits, up to the largest there can
    // be.
    for (std::int32_t power = 1; power <= 1'000'000'000; power *= 10) {
        const std::int32_t start = power < 12 ? 0 : power - 12;
        GradePrompt prompt{"Grade ", ": ", start};
        for (std::int32_t index = start + 1; index < power + 12; ++index) {
            prompt.advance();
            ASSERT_EQ(prompt.index(), index);
            ASSERT_EQ(prompt.text(), "Grade " + std::to_string(index) + ": ");
        }
        if (power == 1'000'000'000) {
            break;
        }
    }
    GradePrompt last{"<", ">", 2147483640};
    for (std::int64_t index = 2147483641; index <= 2147483647; ++index) {
        last.advance();
        ASSERT_EQ(last.text(), "<" + std::to_string(index) + ">");
    }
}

} // namespace
