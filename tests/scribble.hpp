#pragma once

// What a careless source leaves in the buffer it reads into, beyond the bytes it answers: the
// Windows C run-time's text mode copies the bytes from a 0x1A on, then answers that the input has
// ended. Here the bytes read as grades, as bad text and as the '\0' that the console puts after
// its text, among white space that a reader would skip to reach them: a console that reads any
// byte its source did not answer then finds a number, or bad text, where there is none.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

class Scribbler {
  public:
    // Scribbles over the whole buffer, before the source writes its answer into it. The console
    // writes nothing into its input buffer but the '\0' after each answer, so that beyond the last
    // answer and its '\0' the buffer still holds the scribble: only those bytes are written again.
    void scribble(std::span<char> buffer) const noexcept
    {
        using namespace std::string_view_literals;
        constexpr std::string_view pattern = "  7 \t 4.5\n  x  \0 \r ,5 \v"sv;
        const std::size_t size = std::min(overwritten_, buffer.size());
        for (std::size_t i = 0; i < size; ++i) {
            buffer[i] = pattern[i % pattern.size()];
        }
    }

    // The source answered this many bytes of the buffer last scribbled.
    void answered(std::size_t size) noexcept { overwritten_ = size + 1; }

  private:
    std::size_t overwritten_ = std::numeric_limits<std::size_t>::max();
};
