// The floating point unit as the program finds it at its start, where that decides how grades are
// rounded: on 32-bit x86, the x87 unit, which the C++ library's conversion of a grade's text uses,
// must round each result to double precision (53 bits), as on every other processor. At 64 bits,
// as MinGW-w64's own start-up code leaves it, a double is rounded twice, and some grades come out
// one float away. Built and linked as srednia is, this checks the start-up that srednia.exe has.

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FloatingPoint, X87UnitRoundsToDoublePrecision)
{
#if defined(__i386__)
    std::uint16_t control_word = 0;
    asm volatile("fnstcw %0" : "=m"(control_word));
    // Bits 8 and 9 are the precision: 0b10 for 53 bits, 0b11 for 64.
    EXPECT_EQ(control_word & 0x300U, 0x200U) << "x87 control word 0x" << std::hex << control_word;
#else
    GTEST_SKIP() << "no x87 unit in use on this processor";
#endif
}

} // namespace
