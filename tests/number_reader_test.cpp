// The number reader on its own: text in; a number, bad text or the end of input out. Every row is
// read with the text arriving whole, and again in small pieces, as a terminal or a pipe may
// deliver it, so that numbers split across reads are covered.

#include "decimal_writings.hpp"
#include "exact_grade.hpp"
#include "memory_console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t whole = MemoryConsole::buffer_size;

// White space after a row's text changes nothing about it, but puts the end of the number inside
// the buffered text, as in a buffer full of grades.
const std::vector<std::string> endings{"", "\n" + std::string(16, ' ')};

// Reads the text from a console that receives it whole and in pieces, with and without white
// space after it: a short text a byte or a few at a time, as a pipe may deliver it; a long one in
// pieces of a terminal's line, whose each is read again behind what came before.
template <typename Read>
void for_each_delivery(const std::string& text, const Read& read)
{
    const std::vector<std::size_t> piece_sizes = text.size() < 1000
                                                     ? std::vector<std::size_t>{whole, 1, 3}
                                                     : std::vector<std::size_t>{whole, 4095, 4097};
    for (const std::size_t piece_size : piece_sizes) {
        for (const std::string& ending : endings) {
            SCOPED_TRACE("text \"" + text.substr(0, 40) + "\", pieces of " +
                         std::to_string(std::min(piece_size, text.size())) +
                         (ending.empty() ? "" : ", white space after"));
            MemoryConsole memory(text + ending, piece_size);
            read(memory.console());
        }
    }
}

std::string describe(ReadStatus status)
{
    switch (status) {
    case ReadStatus::number:
        return "number";
    case ReadStatus::bad_text:
        return "bad text";
    case ReadStatus::out_of_range:
        return "out of range";
    case ReadStatus::end_of_input:
        return "end of input";
    }
    return "?";
}

std::string repeated(std::size_t count, char c)
{
    return std::string(count, c);
}

struct CountRow {
    std::string text;
    ReadStatus status;
    std::int32_t count = 0;
};

const std::vector<CountRow> count_rows{
    {"5", ReadStatus::number, 5},
    {"  \t\n\r\n 12\n", ReadStatus::number, 12},
    {"+5", ReadStatus::number, 5},
    {"-5", ReadStatus::number, -5},
    {"-0", ReadStatus::number, 0},
    {"007", ReadStatus::number, 7},
    {repeated(100'000, '0') + "42", ReadStatus::number, 42},
    {"2147483647", ReadStatus::number, 2147483647},
    {"-2147483648", ReadStatus::number, -2147483647 - 1},
    {"12\r\n", ReadStatus::number, 12},
    {"12\v", ReadStatus::number, 12},
    {"2147483648", ReadStatus::out_of_range},
    {"-2147483649", ReadStatus::out_of_range},
    {"-21474836480", ReadStatus::out_of_range},
    {"99999999999999999999999999", ReadStatus::out_of_range},
    {repeated(100'000, '0') + "2147483648", ReadStatus::out_of_range},
    {"-" + repeated(100'000, '9'), ReadStatus::out_of_range},
    {repeated(100'000, '0') + "x", ReadStatus::bad_text},
    {"5.5", ReadStatus::bad_text},
    {"4,5", ReadStatus::bad_text},
    {"0x10", ReadStatus::bad_text},
    {"5e", ReadStatus::bad_text},
    {"1e3", ReadStatus::bad_text},
    {"3a", ReadStatus::bad_text},
    {"+", ReadStatus::bad_text},
    {"-", ReadStatus::bad_text},
    {"--5", ReadStatus::bad_text},
    {"+-5", ReadStatus::bad_text},
    {"five", ReadStatus::bad_text},
    {std::string("5\0", 2), ReadStatus::bad_text},
    {"", ReadStatus::end_of_input},
    {" \n\t\n", ReadStatus::end_of_input},
};

TEST(NumberReader, ReadsCounts)
{
    for (const CountRow& row : count_rows) {
        for_each_delivery(row.text, [&](Console& console) {
            const auto [status, count] = console.read_count();
            ASSERT_EQ(describe(status), describe(row.status));
            if (status == ReadStatus::number) {
                EXPECT_EQ(count, row.count);
            }
        });
    }
}

struct GradeRow {
    std::string text;
    ReadStatus status;
    float grade = 0.0F;
};

const float infinity = std::numeric_limits<float>::infinity();
const float one_up = std::nextafter(1.0F, 2.0F);
// 1 + 2^-24 + 2^-53: exactly halfway between two doubles, the lower of which is itself halfway
// between the floats 1 and one_up. Only a digit far beyond the first 800 decides which way it goes.
const std::string double_tie = "1.00000005960464488641292746251565404236316680908203125";

const std::vector<GradeRow> grade_rows{
    {"4.5", ReadStatus::number, 4.5F},
    {"\n\n  \t4.5\n", ReadStatus::number, 4.5F},
    {"4.5\r\n", ReadStatus::number, 4.5F},
    {"5", ReadStatus::number, 5.0F},
    {"+4.75", ReadStatus::number, 4.75F},
    {"-2.5", ReadStatus::number, -2.5F},
    {".5", ReadStatus::number, 0.5F},
    {"5.", ReadStatus::number, 5.0F},
    {"-.5", ReadStatus::number, -0.5F},
    {"5e", ReadStatus::number, 5.0F},
    {"5E+", ReadStatus::number, 5.0F},
    {"5e-", ReadStatus::number, 5.0F},
    {"2.5e1", ReadStatus::number, 25.0F},
    {"25E-1", ReadStatus::number, 2.5F},
    {"5.e2", ReadStatus::number, 500.0F},
    {".5e+1", ReadStatus::number, 5.0F},
    {"007.50", ReadStatus::number, 7.5F},
    {"0", ReadStatus::number, 0.0F},
    {"-0", ReadStatus::number, -0.0F},
    {"0e999999999999999999999999", ReadStatus::number, 0.0F},
    {"0.1", ReadStatus::number, 0.1F},
    // More than 15 digits, leading zeros among them, or a value of at most 2^53.
    {"0.0000000000000005", ReadStatus::number, 5e-16F},
    {"-00000000000000000004.5", ReadStatus::number, -4.5F},
    {"9007199254740992", ReadStatus::number, 0x1p53F},
    {"9007199254740993", ReadStatus::number, 0x1p53F},
    {"3e38", ReadStatus::number, 3e38F},
    {"3.4028235e38", ReadStatus::number, std::numeric_limits<float>::max()},
    // Halfway between the largest float and 2^128 is 3.4028235677973366e38.
    {"3.40282356e38", ReadStatus::number, std::numeric_limits<float>::max()},
    {"3.40282357e38", ReadStatus::number, infinity},
    {"1e39", ReadStatus::number, infinity},
    {"-1e39", ReadStatus::number, -infinity},
    {"1e308", ReadStatus::number, infinity},
    {"1e-45", ReadStatus::number, std::numeric_limits<float>::denorm_min()},
    {"1e-46", ReadStatus::number, 0.0F},
    {"-1e-310", ReadStatus::number, -0.0F},
    {"1.000000059604644775390625000001", ReadStatus::number, 1.0F},
    {double_tie, ReadStatus::number, 1.0F},
    {double_tie + repeated(1'000, '0') + "1", ReadStatus::number, one_up},
    {double_tie + repeated(1'000, '0') + "e0", ReadStatus::number, 1.0F},
    {repeated(300, '1'), ReadStatus::number, infinity},
    {"4" + repeated(10'000, '0') + "e-10000", ReadStatus::number, 4.0F},
    {"0." + repeated(10'000, '0') + "45e10001", ReadStatus::number, 4.5F},
    {"1e" + repeated(10'000, '0') + "2", ReadStatus::number, 100.0F},
    // Longer than the console's buffer.
    {"0." + repeated(100'000, '0') + "45e100001", ReadStatus::number, 4.5F},
    {double_tie + repeated(100'000, '0') + "1", ReadStatus::number, one_up},
    {"-" + repeated(100'000, '0') + "e99999999999999999999", ReadStatus::number, -0.0F},
    {"1e-" + repeated(100'000, '9'), ReadStatus::bad_text},
    {repeated(100'000, '1') + ".5.", ReadStatus::bad_text},
    {"4,5", ReadStatus::bad_text},
    {"4.5.", ReadStatus::bad_text},
    {"5.5.5", ReadStatus::bad_text},
    {"5e5e", ReadStatus::bad_text},
    {"5ee", ReadStatus::bad_text},
    {"5e+-1", ReadStatus::bad_text},
    {"5-", ReadStatus::bad_text},
    {"3a", ReadStatus::bad_text},
    {"0x10", ReadStatus::bad_text},
    {"--5", ReadStatus::bad_text},
    {"-", ReadStatus::bad_text},
    {"+", ReadStatus::bad_text},
    {".", ReadStatus::bad_text},
    {"-.", ReadStatus::bad_text},
    {"e5", ReadStatus::bad_text},
    {".e5", ReadStatus::bad_text},
    {"inf", ReadStatus::bad_text},
    {"-infinity", ReadStatus::bad_text},
    {"nan", ReadStatus::bad_text},
    {"1e400", ReadStatus::bad_text},
    {"-1e400", ReadStatus::bad_text},
    {"1e-400", ReadStatus::bad_text},
    {repeated(900, '1'), ReadStatus::bad_text},
    {"1e" + repeated(30, '9'), ReadStatus::bad_text},
    {"", ReadStatus::end_of_input},
    {"\r\n\r\n", ReadStatus::end_of_input},
};

TEST(NumberReader, ReadsGrades)
{
    for (const GradeRow& row : grade_rows) {
        for_each_delivery(row.text, [&](Console& console) {
            const auto [status, grade] = console.read_grade();
            ASSERT_EQ(describe(status), describe(row.status));
            if (status == ReadStatus::number) {
                // Bit for bit, so that -0 and 0 differ.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(grade),
                          std::bit_cast<std::uint32_t>(row.grade))
                    << grade << " instead of " << row.grade;
            }
        });
    }
}

// Grades of 16 significant digits times a power of ten, each beside a double that is halfway
// between two floats, and less than half a 64-bit unit away from it. Rounded to 64 bits first,
// as the x87 unit does at the precision it starts with under MinGW-w64, and then to double, each
// lands on that halfway double, and so on another float than when rounded once.
const std::vector<std::string> grades_the_x87_rounds_twice{
    "6364834635389243e14", "3167207778984053e8",   "833677511942160e16",   "7812092039843357e5",
    "5465062134293732e6",  "8963326538251036e7",   "7476354044091692e8",   "2826285179105716e9",
    "8207782391359279e10", "7814953903455014e11",  "4911519839323321e12",  "4395555346540976e13",
    "7150639440453301e14", "6176749880815734e15",  "4123073665222495e16",  "7022742931644328e17",
    "3196464394685627e18", "7816151623821488e19",  "7650747929774887e20",  "6795494889556120e21",
    "4965203591756941e22", "8572938386350871e-18", "4600440843205433e-20", "6812345247908525e-22",
};

// The grade, digits then a power of ten, as a decimal.
Decimal decimal_of(const std::string& grade)
{
    const std::size_t e = grade.find('e');
    const std::string digits = grade.substr(0, e);
    return {digits, std::stoi(grade.substr(e + 1)) + static_cast<int>(digits.size()) - 1};
}

TEST(NumberReader, RoundsGradesToDoubleOnceWhereTheX87WouldRoundTwice)
{
    for (const std::string& grade : grades_the_x87_rounds_twice) {
        const float rounded_once = exact::grade_of(grade);
        ASSERT_NE(std::bit_cast<std::uint32_t>(rounded_once),
                  std::bit_cast<std::uint32_t>(
                      exact::grade_of(grade, exact::Rounding::to_64_bits_then_double)))
            << grade << " is rounded the same either way";
        for (const std::string& text : writings(decimal_of(grade))) {
            // Whole, and split at every offset.
            for (std::size_t piece_size = 1; piece_size <= text.size(); ++piece_size) {
                for (const std::string& ending : endings) {
                    MemoryConsole memory(text + ending, piece_size);
                    const auto [status, read] = memory.console().read_grade();
                    ASSERT_EQ(describe(status), "number") << text;
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(read),
                              std::bit_cast<std::uint32_t>(rounded_once))
                        << text << " in pieces of " << piece_size << ": " << read << " instead of "
                        << rounded_once;
                }
            }
        }
    }
}

// What the reads of a console make of its input, in turn: a count, then grades, to the end of
// the input, the rest of a line dropped after each bad answer.
std::vector<std::string> reads_of(MemoryConsole& memory)
{
    std::vector<std::string> reads;
    Console& console = memory.console();
    for (bool count = true;; count = false) {
        ReadStatus status{};
        std::string number;
        if (count) {
            const auto read = console.read_count();
            status = read.status;
            number = std::to_string(read.number);
        }
        else {
            const auto read = console.read_grade();
            status = read.status;
            std::array<char, 32> text{};
            std::snprintf(text.data(), text.size(), "%g", static_cast<double>(read.number));
            number = text.data();
        }
        if (status == ReadStatus::end_of_input) {
            return reads;
        }
        reads.push_back(status == ReadStatus::number ? number : describe(status));
        if (status != ReadStatus::number) {
            console.drop_rest_of_line();
        }
    }
}

TEST(NumberReader, ReadsAnswersInTurn)
{
    const std::string utf8_mark = "\xEF\xBB\xBF";
    using namespace std::string_literals;
    const struct {
        std::string input;
        std::vector<std::string> reads; // a count, then grades
        bool utf16 = false;
    } rows[] = {
        {"3 5\t4.5   -4\n", {"3", "5", "4.5", "-4"}},
        {"4", {"4"}},
        {"4 ", {"4"}},
        {"4\n5.5", {"4", "5.5"}},
        {"", {}},
        {" \n ", {}},
        // Bad text, and a count out of range, drop the rest of their line.
        {"abc", {"bad text"}},
        {"4,5 3\n\n7 8", {"bad text", "7", "8"}},
        {"99999999999 4\n3 2", {"out of range", "3", "2"}},
        {"1\n4,5 3\n\n7 8", {"1", "bad text", "7", "8"}},
        // A line ends at a CR too, as in an old Mac file; a CR LF then leaves an empty line.
        {"1\r4,5 3\r7\r8", {"1", "bad text", "7", "8"}},
        {"1\r\n4,5 3\r\n7\r\n8", {"1", "bad text", "7", "8"}},
        // The last number ends the first buffer; a bad line goes on past it.
        {"1\n" + repeated(whole - 3, ' ') + "4", {"1", "4"}},
        {repeated(whole + 100, 'x'), {"bad text"}},
        {"1\n" + repeated(whole + 100, 'x') + "\n5", {"1", "bad text", "5"}},
        // A UTF-8 byte-order mark at the very start of the input is skipped, and nowhere else.
        {utf8_mark + "3\r\n4.5", {"3", "4.5"}},
        {utf8_mark + "\n 3", {"3"}},
        {utf8_mark, {}},
        {utf8_mark + utf8_mark + "3", {"bad text"}},
        {"\xEF\xBB", {"bad text"}},
        {"\xEF\xBB" + std::string("3"), {"bad text"}},
        {"\xEF" + std::string("3 4"), {"bad text"}},
        {" " + utf8_mark + "3", {"bad text"}},
        {"3 " + utf8_mark + "4 5", {"3", "bad text"}},
        {"3\n" + utf8_mark + "\n4", {"3", "bad text", "4"}},
        // A UTF-16 one ends the input.
        {"\xFF\xFE"
         "3\0\n\0"s,
         {},
         true},
        {"\xFE\xFF"
         "\0"
         "3\0\n"s,
         {},
         true},
        {"\xFF\xFE", {}, true},
        {"\xFF", {"bad text"}},
        {"\xFF\xFD 3", {"bad text"}},
        {"3 \xFF\xFE 4\n5", {"3", "bad text", "5"}},
    };
    for (const auto& row : rows) {
        // The source scribbles numbers and bad text over all of the buffer beyond its answer
        // (memory_console.hpp), whichever piece of the input it answers and when it answers the
        // end.
        for (const std::size_t piece_size :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, whole}) {
            SCOPED_TRACE("input \"" + row.input.substr(0, 20) + "\" in pieces of " +
                         std::to_string(piece_size));
            MemoryConsole memory(row.input, piece_size);
            EXPECT_EQ(reads_of(memory), row.reads);
            EXPECT_EQ(memory.console().input_is_utf16(), row.utf16);
            // Once ended, every read of any kind finds the end, without asking the source again:
            // a terminal can deliver more after the end of input (Ctrl-D).
            const std::size_t source_reads = memory.flushes_at_reads().size();
            EXPECT_EQ(describe(memory.console().read_grade().status), "end of input");
            EXPECT_EQ(describe(memory.console().read_count().status), "end of input");
            memory.console().drop_rest_of_line();
            EXPECT_EQ(memory.flushes_at_reads().size(), source_reads);
        }
    }
}

TEST(NumberReader, FlushesOutputOnlyBeforeWaitingForInput)
{
    MemoryConsole memory("3 5\n", whole);
    memory.console().write("a");
    EXPECT_EQ(memory.console().read_count().number, 3);
    memory.console().write("b");
    EXPECT_EQ(memory.console().read_grade().number, 5.0F);
    memory.console().write("c");
    EXPECT_EQ(memory.console().read_grade().status, ReadStatus::end_of_input);

    EXPECT_EQ(memory.flushes(), (std::vector<std::string>{"a", "bc"}));
    EXPECT_EQ(memory.flushes_at_reads(), (std::vector<std::size_t>{1, 2}));
}

} // namespace
