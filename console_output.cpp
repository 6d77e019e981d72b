#include "console_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

ConsoleOutput::ConsoleOutput(Sink sink) : sink_(std::move(sink)) {}

void ConsoleOutput::write(std::string_view text)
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
    char* first = room_for_number();
    const auto written = std::to_chars(first, first + number_room, number);
    used_ += static_cast<std::size_t>(written.ptr - first);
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
