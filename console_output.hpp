#pragma once

// Standard output, buffered: the dialogue's many small writes leave the program in large blocks.

#include <algorithm>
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

    void write(std::string_view text)
    {
        // Inline, so that the copy of a prompt, whose length is known, is a few moves.
        if (text.size() <= capacity && used_ <= capacity - text.size()) {
            std::copy(text.begin(), text.end(),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
            used_ += text.size();
        }
        else {
            write_in_parts(text);
        }
    }
    // In decimal, with a '-' for a negative number and nothing else around it.
    void write(std::int32_t number);
    // In general notation with six significant digits, as "%g" writes it in the C locale.
    void write(float number);

    // Hands everything written so far to the sink. Throws OutputLost when the sink fails.
    void flush();

  private:
    static constexpr std::size_t capacity = std::size_t{64} * 1024;

    // Room for the longest number either write() produces.
    static constexpr std::size_t number_room = 32;

    char* room_for_number();
    void write_in_parts(std::string_view text);

    // The text of the last whole number written, when it has at most 8 digits, as the bytes of
    // a word in their order in memory. The grade indexes come one after another, and counting
    // the text up in a register is cheaper than converting each number anew.
    std::int32_t last_number_ = 0;
    int last_number_length_ = 0; // 0 when the word holds no number
    std::uint64_t last_number_text_ = 0;

    Sink sink_;
    std::size_t used_ = 0;
    std::array<char, capacity> buffer_;
};
