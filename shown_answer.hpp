#pragma once

// An answer read from a file or a pipe, as the screen shows it after its prompt, so that the
// screen reads as a typed dialogue does: its text, and after a bad answer the rest of its line,
// with every control character as '?' (so that a file cannot drive the terminal), every byte that
// is no part of a UTF-8 character as U+FFFD, no byte-order mark, and of a text too long for the
// line its first `width` characters and "...".

#include <array>
#include <cstddef>
#include <string_view>

class ShownAnswer {
  public:
    // With the longest prompt, "Podaj ocene z kolei 2147483647: ", it fits an 80-column line.
    static constexpr std::size_t width = 40;

    // Takes the next bytes of the text, as the console reads them: a character may come in pieces.
    void add(std::string_view bytes) noexcept;
    // The text to show for everything added since the last take, which it begins anew.
    std::string_view take() noexcept;

  private:
    void show(std::string_view character) noexcept;
    void end_sequence() noexcept;

    std::array<char, 4 * width + 3> text_{};
    std::size_t size_ = 0;
    std::size_t characters_ = 0;
    bool cut_ = false;
    // A UTF-8 character that has begun: its bytes so far, and how many it has.
    std::array<char, 4> sequence_{};
    std::size_t sequence_size_ = 0;
    std::size_t sequence_length_ = 0;
};
