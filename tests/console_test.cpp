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

std::string written(float number)
{
    MemoryConsole memory;
    memory.console().write(number);
    memory.console().flush();
    return memory.output();
}

TEST(Console, WritesTheMeanInGeneralNotationWithSixDigits)
{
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
        if (std::isnan(mean)) {
            continue;
        }
        std::array<char, 64> expected{};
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
