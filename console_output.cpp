/*
 * Collects text and numbers in one buffer, where used_ marks the end of what is pending, and hands
 * it to the sink when the next piece may not fit or flush() is called. Numbers are formatted
 * straight into the buffer, so room for the longest is made first.
 */
#include "console_output.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

ConsoleOutput::ConsoleOutput(Sink sink) : sink_(std::move(sink)) {}

// With 40 bytes free, a text of 100 fills them, is flushed, and leaves 60 for the final copy.
void ConsoleOutput::write_in_parts(std::string_view text)
{
    while (text.size() > capacity - used_) {
        const std::size_t part = capacity - used_;
        std::memcpy(buffer_.data() + used_, text.data(), part);
        used_ = capacity;
        text.remove_prefix(part);
        flush();
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

char* ConsoleOutput::room_for_number()
{
    if (capacity - used_ < number_room) {
        flush();
    }
    return buffer_.data() + used_;
}

namespace {

// Where the byte at a position in memory sits in a word.
constexpr int bit_offset(int position) noexcept
{
    // For position 2 the shift is 16 on a little-endian machine and 40 on a big-endian one.
    return 8 * (std::endian::native == std::endian::little ? position : 7 - position);
}

constexpr char byte_at(std::uint64_t word, int position) noexcept
{
    return static_cast<char>((word >> bit_offset(position)) & 0xff);
}

} // namespace

void ConsoleOutput::write(std::int32_t number)
{
    char* const first = room_for_number();
    if (number > 0 && number - 1 == last_number_ && last_number_length_ != 0) {
        // Count the decimal text up: trailing nines become zeros, the digit before them grows.
        int position = last_number_length_ - 1;
        // From 199, positions 2 and 1 go back to '0' and position 0 becomes '2', giving 200. No
        // byte borrows from its neighbour or carries into it.
        while (position >= 0 && byte_at(last_number_text_, position) == '9') {
            last_number_text_ -= std::uint64_t{'9' - '0'} << bit_offset(position);
            --position;
        }
        if (position >= 0) {
            last_number_text_ += std::uint64_t{1} << bit_offset(position);
            last_number_ = number;
            std::memcpy(first, &last_number_text_, sizeof last_number_text_);
            used_ += static_cast<std::size_t>(last_number_length_);
            return;
        }
        // All nines: the number has one digit more.
    }
    // After 99 the word reads 00 by now, so it has to be set anew from the text converted here.
    const auto length =
        static_cast<std::size_t>(std::to_chars(first, first + number_room, number).ptr - first);
    used_ += length;
    last_number_ = number;
    if (length <= sizeof last_number_text_) {
        std::memcpy(&last_number_text_, first, sizeof last_number_text_);
        last_number_length_ = static_cast<int>(length);
    }
    else {
        last_number_length_ = 0;
    }
}

void ConsoleOutput::write(float number)
{
    char* first = room_for_number();
    const auto written =
        std::to_chars(first, first + number_room, number, std::chars_format::general, 6);
    used_ += static_cast<std::size_t>(written.ptr - first);
}

void ConsoleOutput::flush()
{
    if (used_ == 0) {
        return;
    }
    // Cleared before the sink is called, so that bytes whose write failed are not sent again by a
    // later flush.
    const std::size_t pending = std::exchange(used_, 0);
    if (!sink_(std::span<const char>(buffer_.data(), pending))) {
        throw OutputLost{};
    }
}
