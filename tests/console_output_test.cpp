// The buffered output: what it writes, and what it does when the output is lost.

#include "console_output.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// Each call makes a new output whose sink appends to a local string, so one number's text cannot
// mix with another's. The output is buffered, so the text is complete only after the flush.
std::string written(float number)
{
    // Declared before the output because the sink refers to it: locals are destroyed in reverse
    // order, so the string outlives the sink.
    std::string text;
    ConsoleOutput output{[&text](std::span<const char> bytes) {
        text.append(bytes.begin(), bytes.end());
        return true;
    }};
    output.write(number);
    output.flush();
    return text;
}

TEST(ConsoleOutput, WritesTheMeanInGeneralNotationWithSixDigits)
{
    // The notation follows the decimal exponent after rounding to six digits: plain from -4 to 5,
    // scientific otherwise. So 999999.5 rounds up to 1000000, whose exponent 6 gives 1e+06, while
    // 123456 stays plain.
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
    };
    for (const auto& row : rows) {
        EXPECT_EQ(written(row.mean), row.text);
    }
}

TEST(ConsoleOutput, WritesEveryMeanAsPrintfInTheCLocaleDoes)
{
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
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

TEST(ConsoleOutput, WritesIndexesInPlainDecimal)
{
    std::string text;
    ConsoleOutput output{[&text](std::span<const char> bytes) {
        text.append(bytes.begin(), bytes.end());
        return true;
    }};
    // The smallest value is a subtraction because 2147483648 does not fit in a 32-bit int, and the
    // listed values must share one type.
    for (const std::int32_t index : {1, 9, 10, 2147483647, -2147483647 - 1}) {
        output.write(index);
        output.write(" ");
    }
    output.flush();
    EXPECT_EQ(text, "1 9 10 2147483647 -2147483648 ");
}

TEST(ConsoleOutput, WritesConsecutiveIndexesAcrossEveryNewDigit)
{
    std::string text;
    ConsoleOutput output{[&text](std::span<const char> bytes) {
        text.append(bytes.begin(), bytes.end());
        return true;
    }};
    std::string expected;
    // Runs of indexes one after another, through each change in their number of digits, up to
    // the largest index there can be.
    for (std::int64_t power = 10; power <= 1'000'000'000; power *= 10) {
        // For the power 10 the run is -2 to 21, so zero and two negative numbers are written too;
        // for 1000 it is 988 to 1011.
        for (std::int64_t index = power - 12; index < power + 12; ++index) {
            output.write(static_cast<std::int32_t>(index));
            output.write(":");
            expected += std::to_string(index) + ":";
        }
    }
    // The body adds 1, so 2147483647 is written without the counter ever stepping past it.
    for (std::int32_t index = 2147483640; index < 2147483647; ++index) {
        output.write(index + 1);
        output.write(":");
        expected += std::to_string(index + 1) + ":";
    }
    output.flush();
    EXPECT_EQ(text, expected);
}

TEST(ConsoleOutput, KeepsOrderAcrossFullBuffers)
{
    std::string text;
    int flushes = 0;
    ConsoleOutput output{[&](std::span<const char> bytes) {
        text.append(bytes.begin(), bytes.end());
        ++flushes;
        return true;
    }};
    std::string expected;
    for (std::int32_t index = 1; index <= 20'000; ++index) {
        output.write("Podaj ocene z kolei ");
        output.write(index);
        output.write(": ");
        expected += "Podaj ocene z kolei " + std::to_string(index) + ": ";
    }
    const std::string long_text(200'000, 'x');
    output.write(long_text);
    expected += long_text;
    // Checked before the last flush: over 60,000 writes must reach the sink in fewer than 20
    // calls, so passing on each write by itself would fail here.
    EXPECT_LT(flushes, 20);
    output.flush();
    EXPECT_EQ(text, expected);
}

TEST(ConsoleOutput, ReportsLostOutput)
{
    ConsoleOutput output{[](std::span<const char>) { return false; }};
    // This write stands outside EXPECT_THROW, so it must not throw; the loss is expected at the
    // flush, when the sink answers false.
    output.write("Twoja srednia to: ");
    EXPECT_THROW(output.flush(), OutputLost);
}

} // namespace
