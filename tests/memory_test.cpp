// The program's memory stays the same for any input, however long its numbers are.
//
//   memory_test -- PROGRAM

#include "run_program.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t hundred_million = 100'000'000;
constexpr long allowed_growth_kib = 2048;

TEST(Memory, StaysFixedForNumbersOfAHundredMillionDigits)
{
    const std::vector<std::string>& program_command = program_under_test().command;
    ASSERT_FALSE(program_command.empty()) << "usage: memory_test -- PROGRAM";
    const ProgramRun small = run_program({.command = program_command, .standard_input = "1 5\n"});
    ASSERT_EQ(small.exit_status, 0);

    // Runs of repeated text, produced as they are written.
    const std::vector<std::pair<std::string, std::size_t>> runs{
        // The count 3, after a hundred million leading zeros.
        {"0", hundred_million},
        {"3\n", 1},
        // 4, written with a hundred million zeros that its exponent takes back.
        {"4", 1},
        {"0", hundred_million},
        {"e-100000000\n", 1},
        // 100, with an exponent of a hundred million digits.
        {"1e", 1},
        {"0", hundred_million - 1},
        {"2\n", 1},
        // An exponent beyond any range: underflow, which is bad text; then 7.
        {"1e-", 1},
        {"9", hundred_million},
        {"\n7\n", 1},
    };
    std::size_t run = 0;
    std::size_t repeats_done = 0;
    const auto input = [&](std::span<char> buffer) {
        std::size_t size = 0;
        while (run < runs.size() && size + runs[run].first.size() <= buffer.size()) {
            runs[run].first.copy(buffer.data() + size, runs[run].first.size());
            size += runs[run].first.size();
            if (++repeats_done == runs[run].second) {
                ++run;
                repeats_done = 0;
            }
        }
        return size;
    };

    const ProgramRun large = run_program(
        {.command = program_command, .timeout = std::chrono::minutes(4), .input_source = input});

    ASSERT_FALSE(large.timed_out);
    EXPECT_EQ(large.standard_output, texts::count_prompt + texts::grade_prompt(1) +
                                         texts::grade_prompt(2) + texts::grade_prompt(3) +
                                         texts::grade_prompt(3) + texts::result("37"));
    EXPECT_EQ(large.standard_error, texts::bad_grade);
    EXPECT_EQ(large.exit_status, 0);
    EXPECT_LE(large.peak_memory_kib - small.peak_memory_kib, allowed_growth_kib)
        << small.peak_memory_kib << " KiB for a short input, " << large.peak_memory_kib
        << " KiB for 400 million characters";
}

} // namespace
