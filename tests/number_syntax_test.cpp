// The fast reading of plain grades against the general recogniser, which defines the syntax.

#include "number_syntax.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace {

// What GradeText makes of text followed by white space: the value, or nothing.
std::optional<float> general_grade(const std::string& text)
{
    GradeText grade;
    for (const char c : text) {
        if (!grade.take(c)) {
            return std::nullopt; // stopped before the white space: bad text
        }
    }
    return grade.value();
}

void expect_same_as_general(const std::string& text)
{
    // Room after the text, as in a full input buffer, so that the eight-byte reading applies.
    const std::string input = text + "\n" + std::string(16, ' ');
    const PlainGrade plain = read_plain_grade(input.data(), input.data() + input.size());
    if (plain.end == nullptr) {
        return; // left to the general recogniser
    }
    const std::optional<float> general = general_grade(text);
    ASSERT_TRUE(general) << "\"" << text << "\" read as a plain grade, but it is bad text";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(plain.grade), std::bit_cast<std::uint32_t>(*general))
        << "\"" << text << "\": " << plain.grade << " instead of " << *general;
    EXPECT_EQ(plain.end, input.data() + text.size()) << "\"" << text << "\"";
}

TEST(PlainGrade, AgreesWithTheGeneralReadingOnEveryShortText)
{
    // Every text of up to 7 characters from these, which cover each part of a plain grade and
    // the characters that end one too early.
    const std::string alphabet = "0159.-+e,";
    std::string text;
    const auto visit = [&](const auto& self, std::size_t length) -> void {
        expect_same_as_general(text);
        if (length == 7) {
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self, length + 1);
            text.pop_back();
        }
    };
    visit(visit, 0);
}

TEST(PlainGrade, AgreesWithTheGeneralReadingOnLongDigitStrings)
{
    for (const std::string text :
         {"12345678", "1234567.8", "0.00000001", "9007199254740992", "9007199254740993",
          "9999999999999999999", "99999999999999999999", "1.000000059604644775", "-0.0000000",
          "123456789012345678.9", "4.50000000000000000"}) {
        expect_same_as_general(text);
    }
}

TEST(PlainGrade, TakesTheCommonGradesItself)
{
    for (const std::string text : {"1", "4.5", "4.75", "-2.5", "+6", "100", "0.25", "12345678"}) {
        const std::string input = text + "\n" + std::string(16, ' ');
        const PlainGrade plain = read_plain_grade(input.data(), input.data() + input.size());
        EXPECT_NE(plain.end, nullptr) << "\"" << text << "\" was left to the general reading";
    }
}

} // namespace
