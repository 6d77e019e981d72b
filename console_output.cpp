#include "console_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

ConsoleOutput::ConsoleOutput(Sink sink) : sink_(std::move(sink)) {}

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

void ConsoleOutput::write(std::int32_t number)
{
    char* const digits = last_number_text_.data();
    std::size_t last = last_number_length_ - 1;
    if (number > 0 && number - 1 == last_number_) {
        while (digits[last] == '9' && last > 0) {
            digits[last--] = '0';
        }
        if (digits[last] == '9') {
            // All nines: one digit more.
            digits[0] = '1';
            digits[last_number_length_++] = '0';
        }
        else {
            ++digits[last];
        }
    }
    else {
        last_number_length_ = static_cast<std::size_t>(
            std::to_chars(digits, digits + last_number_text_.size(), number).ptr - digits);
    }
    last_number_ = number;
    // The whole array at once: a copy of fixed length is a move or two.
    std::memcpy(room_for_number(), digits, last_number_text_.size());
    used_ += last_number_length_;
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
    const std::size_t pending = std::exchange(used_, 0);
    if (!sink_(std::span<const char>(buffer_.data(), pending))) {
        throw OutputLost{};
    }
}
