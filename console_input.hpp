#pragma once

// Standard input, buffered, read as the numbers of the dialogue.
//
// Input is tied to output: right before the program has to wait for more input, everything
// written so far is flushed, so a prompt is on the console while the user types the answer. Reads
// that find their text already buffered do not flush, and cost no system call.

#include "console_output.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

enum class ReadStatus : std::uint8_t {
    number,      // a number, followed by white space or the end of input
    bad_text,    // text that is not a number of the required form; nothing of it is taken as one
    end_of_input // input ended before a number began
};

template <typename Number>
struct ReadResult {
    ReadStatus status;
    Number number; // meaningful only when status is ReadStatus::number
};

class ConsoleInput {
  public:
    // Reads what is available into the buffer, waiting if nothing is; 0 at the end of input.
    using Source = std::function<std::size_t(std::span<char>)>;

    ConsoleInput(Source source, ConsoleOutput& tied_output);
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // The next number, after any white space, including line ends. A number must end at white
    // space or at the end of input: "4,5" is bad text, not 4 with ",5" left over. On bad text,
    // reading stops where the text stopped being a number; see drop_rest_of_line().
    ReadResult<std::int32_t> read_count();
    ReadResult<float> read_grade();

    // Skips the input up to and including the next line end, or to the end of input.
    void drop_rest_of_line();

  private:
    // Skips white space, refilling as needed; false at the end of input.
    bool skip_white_space();

    // Feeds the number's text to the recogniser, from the first character after white space.
    template <typename Text>
    ReadStatus read_text(Text& text);

    // Refills the empty buffer; false at the end of input, which stays ended.
    bool refill();

    static constexpr std::size_t capacity = std::size_t{64} * 1024;

    Source source_;
    ConsoleOutput& tied_output_;
    const char* next_ = nullptr;
    const char* end_ = nullptr;
    bool ended_ = false;
    std::array<char, capacity> buffer_;
};
