// The main of every test program:
//
//   TEST_PROGRAM [GoogleTest's options] [--text-mode] [-- PROGRAM [WORDS...]]
//
// PROGRAM, with any words before it, such as a launcher, is the srednia to test. --text-mode
// expects the text-mode streams of a Windows program: CR LF line ends, and input that ends at a
// 0x1A.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace {

ProgramUnderTest under_test;

} // namespace

const ProgramUnderTest& program_under_test()
{
    return under_test;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    char** const dashes = std::find(argv + 1, argv + argc, std::string_view("--"));
    under_test.text_mode = std::find(argv + 1, dashes, std::string_view("--text-mode")) != dashes;
    if (dashes != argv + argc) {
        under_test.command.assign(dashes + 1, argv + argc);
    }
    return RUN_ALL_TESTS();
}
