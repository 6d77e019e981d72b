/*
 * Turns raw answer bytes into a short line of screen text, keeping its state between calls so that
 * a character may be split over two pieces. ASCII bytes go straight to show; the bytes of a longer
 * character gather in sequence_ until end_sequence decodes and judges them. show alone appends to
 * text_ and makes the cut. take closes a half-read character, hands out the text and resets the
 * counters.
 */
#include "shown_answer.hpp"

#include "number_syntax.hpp"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

} // namespace

void ShownAnswer::add(std::string_view bytes) noexcept
{
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (sequence_size_ != 0) {
            if ((code & 0xC0U) == 0x80U) {
                sequence_[sequence_size_++] = byte;
                if (sequence_size_ == sequence_length_) {
                    end_sequence();
                }
                continue;
            }
            show(replacement_character); // a character cut short
            // The byte that broke the sequence is not used up, so it is sorted afresh below: C3 41
            // gives U+FFFD, then 'A'.
            sequence_size_ = 0;
        }
        if (code < 0x80U) {
            const bool control = code < 0x20U || code == 0x7FU;
            show(is_white_space(byte) ? " " : control ? "?" : std::string_view(&byte, 1));
        }
        else if (code >= 0xC2U && code <= 0xF4U) {
            // C0 and C1 could begin only overlong forms, and F5 upwards only values past U+10FFFF.
            sequence_[0] = byte;
            sequence_size_ = 1;
            sequence_length_ = code < 0xE0U ? 2 : code < 0xF0U ? 3 : 4;
        }
        else {
            show(replacement_character);
        }
    }
}

void ShownAnswer::end_sequence() noexcept
{
    const std::size_t length = sequence_length_;
    sequence_size_ = 0;
    // The mask keeps the lead byte's payload, 0x1F for two bytes: C3 A9 gives 3 << 6 | 0x29 =
    // 0xE9.
    std::uint32_t character = static_cast<unsigned char>(sequence_[0]) & (0x7FU >> length);
    for (std::size_t at = 1; at < length; ++at) {
        character = character << 6U | (static_cast<unsigned char>(sequence_[at]) & 0x3FU);
    }
    // The least character of each length: any below it is written too long.
    constexpr std::array<std::uint32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    if (character < least[length] || (character >= 0xD800 && character <= 0xDFFF) ||
        character > 0x10FFFF) {
        show(replacement_character);
    }
    else if (character < 0xA0) {
        show("?"); // the C1 control characters
    }
    else if (character != 0xFEFF) {
        show({sequence_.data(), length});
    }
}

void ShownAnswer::show(std::string_view character) noexcept
{
    if (cut_) {
        return;
    }
    // The 41st character becomes the dots, so text_ needs at most 40 * 4 + 3 bytes.
    if (characters_ == width) {
        character = "...";
        cut_ = true;
    }
    std::copy(character.begin(), character.end(),
              text_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += character.size();
    ++characters_;
}

// The view points into text_, so it must be used before the next add overwrites it.
std::string_view ShownAnswer::take() noexcept
{
    if (sequence_size_ != 0) {
        show(replacement_character);
        sequence_size_ = 0;
    }
    const std::string_view shown(text_.data(), size_);
    size_ = 0;
    characters_ = 0;
    cut_ = false;
    return shown;
}
