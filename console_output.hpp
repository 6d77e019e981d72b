#pragma once

// Standard output, buffered: the dialogue's many small writes leave the program in large blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// Thrown when standard output cannot take what the program writes (a full disk, a closed stream),
// so that a lost result is never reported as success.
struct OutputLost {};

class ConsoleOutput {
  public:
    // Writes all of the bytes, or answers false when they cannot be written.
    using Sink = std::function<bool(std::span<const char>)>;

    explicit ConsoleOutput(Sink sink);
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    void write(std::string_view text);
    // In decimal, with a '-' for a negative number and nothing else around it.
    void write(std::int32_t number);
    // In general notation with six significant digits, as "%g" writes it in the C locale.
    void write(float number);

    // Hands everything written so far to the sink. Throws OutputLost when the sink fails.
    void flush();

  private:
    static constexpr std::size_t capacity = 64 * 1024;

    // Room for the longest number either write() produces.
    static constexpr std::size_t number_room = 32;

    char* room_for_number();

    Sink sink_;
    std::size_t used_ = 0;
    std::array<char, capacity> buffer_;
};
