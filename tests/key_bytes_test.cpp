// Which bytes make one key, on its own: each key's bytes given one at a time, as they may arrive
// apart over a slow link. The key must be whole with its last byte, and not before; one that may
// go on, such as ESC alone, is never whole, and the closing wait takes it after a quiet gap.

#include "key_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyRow {
    std::string name;
    std::string bytes;
    bool whole = true; // with its last byte; or it may still go on
};

const KeyRow key_rows[] = {
    {"letter", "q"},
    {"enter", "\r"},
    {"ctrl_c", "\x03"},
    {"backspace", "\x7f"},
    {"escape_alone", "\x1b", false},
    {"escape_bracket", "\x1b[", false},
    {"arrow_up", "\x1b[A"},
    {"function_key_f5", "\x1b[15~"},
    {"ctrl_arrow_up", "\x1b[1;5A"},
    {"control_sequence_with_intermediate", "\x1b[1 q"},
    {"mouse_report_sgr", "\x1b[<0;10;20M"},
    {"mouse_report_x10", "\x1b[M !!"},
    {"mouse_report_x10_of_high_bytes", "\x1b[M\xff\xfe\xfd"},
    {"linux_console_f1", "\x1b[[A"},
    {"function_key_f1", "\x1bOP"},
    {"shift_f1", "\x1bO2P"},
    {"single_shift_with_parameters", "\x1bO1;2P"},
    {"single_shift_unfinished", "\x1bO5", false},
    {"alt_x", "\x1bx"},
    {"alt_arrow_up", "\x1b\x1b[A"},
    {"alt_escape_unfinished", "\x1b\x1b", false},
    {"escape_three_times", "\x1b\x1b\x1b"},
    {"alt_alt_x", "\x1b\x1bx"},
    {"polish_a", "\xc4\x85"},
    {"polish_z", "\xc5\xbc"},
    {"euro_sign", "\xe2\x82\xac"},
    {"emoji", "\xf0\x9f\x98\x80"},
    {"polish_a_unfinished", "\xc4", false},
    {"alt_polish_a", "\x1b\xc4\x85"},
    {"character_cut_short_by_another_byte", "\xe2\x82x"},
    {"stray_continuation_byte", "\x85"},
    {"byte_that_begins_nothing", "\xff"},
};

void PrintTo(const KeyRow& row, std::ostream* out)
{
    *out << row.name;
}

class KeyBytesTable : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyBytesTable, IsWholeWithItsLastByteAndNotBefore)
{
    const KeyRow& row = GetParam();
    KeyBytes key;
    EXPECT_FALSE(key.begun());
    for (std::size_t i = 0; i < row.bytes.size(); ++i) {
        const bool last = i + 1 == row.bytes.size();
        const bool whole = key.take(static_cast<unsigned char>(row.bytes[i]));
        ASSERT_EQ(whole, last && row.whole) << "byte " << i;
        if (!whole) {
            EXPECT_TRUE(key.begun()) << "byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Srednia, KeyBytesTable, testing::ValuesIn(key_rows),
                         [](const testing::TestParamInfo<KeyRow>& row) { return row.param.name; });

} // namespace
