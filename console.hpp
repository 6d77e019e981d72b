#pragma once

// The console's two streams as the dialogue uses them: standard output, buffered, and standard
// input, buffered and read as the dialogue's answers.
//
// Input is tied to output: before each read from standard input, everything written so far is
// flushed, so that a prompt is on the screen while its answer is typed. Otherwise output leaves
// the program only when its buffer is full and at flush(). An answer is the text from one white
// space to the next; answers that are already buffered are read without a system call.
//
// A UTF-8 byte-order mark at the very start of the input is skipped: Notepad and spreadsheets
// write one before a file of grades. A UTF-16 one ends the input, for nothing after it can be
// read as numbers (see input_is_utf16).

#include "number_syntax.hpp"
#include "shown_answer.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Thrown when standard output cannot take what the program writes (a full disk, a closed stream),
// so that a lost result is never reported as success.
struct OutputLost {};

class Console {
  public:
    // Reads what is available into the buffer, waiting if nothing is; 0 at the end of input.
    using Source = std::size_t (*)(std::span<char>);
    // Writes all of the bytes, or answers false when they cannot be written.
    using Sink = bool (*)(std::span<const char>);

    // The buffers are the caller's, and must outlive the console. The input buffer's last byte is
    // kept for the '\0' after the buffered input (number_syntax.hpp).
    Console(std::span<char> input_buffer, Source source, std::span<char> output_buffer,
            Sink sink) noexcept;

    void write(std::string_view text);
    // The mean in general notation with six significant digits, as "%g" writes it in the C locale.
    void write(float mean);
    // Hands everything written so far to standard output. Throws OutputLost when it fails.
    void flush();

    // The next answer, after any white space, including line ends. After bad text, or a count out
    // of range, the rest of the answer's line is still to be read: see drop_rest_of_line.
    ReadResult<std::int32_t> read_count();
    ReadResult<float> read_grade();
    // Skips the input up to and including the next line end (LF, or CR), or to the end of input.
    void drop_rest_of_line();

    // From now on, writes each answer read, and after a bad one the rest of its line, then a line
    // end, as a terminal shows a typed answer after its prompt (shown_answer.hpp): for answers
    // that come from a file or a pipe onto the screen.
    void show_answers() noexcept { showing_ = true; }

    // Whether the input began with a UTF-16 byte-order mark, as Notepad writes a file saved in
    // UTF-16, and so has ended there.
    [[nodiscard]] bool input_is_utf16() const noexcept { return utf16_; }

  private:
    template <typename Number>
    ReadResult<Number> read_answer(NumberReading<Number> (*read)(const char*,
                                                                 const char*) noexcept);
    template <typename Number>
    ReadResult<Number> read_long_answer();
    bool read_more();
    void read_start_of_input();
    void take_text(const char* to);
    void end_shown_answer();

    Source source_;
    Sink sink_;
    std::span<char> input_buffer_;
    const char* next_;
    const char* end_; // of the buffered input
    bool started_ = false;
    bool ended_ = false;
    bool utf16_ = false;
    std::span<char> output_buffer_;
    std::size_t output_size_ = 0;
    bool showing_ = false;
    ShownAnswer shown_;
};
