#pragma once

// The console's two streams as the dialogue uses them: standard output, buffered, and standard
// input, buffered and read as the dialogue's numbers.
//
// Input is tied to output: before every read of standard input, everything written so far is
// flushed, so a prompt is on the console while the user types the answer. Otherwise output leaves
// the program only when its buffer is full and at flush(). Numbers that are already buffered are
// read without a system call. A UTF-8 byte-order mark at the very start of the input is skipped.
//
// All of it is inline, and the console hands its own address to nothing: the streams are plain
// functions, called with the bytes alone. Inlined into a caller (main is flattened for it), the
// console's cursors can then stay in registers, instead of being stored and reloaded around every
// byte written.

#include "number_syntax.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // kept for the '\0' that follows the buffered text, where the number readers stop.
    Console(std::span<char> input_buffer, Source source, std::span<char> output_buffer,
            Sink sink) noexcept
        : source_(source), sink_(sink), input_start_(input_buffer.data()),
          input_capacity_(input_buffer.size() - 1), next_(input_start_), end_(input_start_),
          output_start_(output_buffer.data()), output_next_(output_start_),
          output_end_(output_start_ + output_buffer.size())
    {
        input_start_[0] = '\0';
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console() = default;

    void write(std::string_view text)
    {
        if (text.size() <= static_cast<std::size_t>(output_end_ - output_next_)) [[likely]] {
            copy_text(text, output_next_);
            output_next_ += text.size();
        }
        else {
            write_in_parts(text);
        }
    }

    // In general notation with six significant digits, as "%g" writes it in the C locale. A NaN
    // is "nan" whatever its sign, which means nothing to a user and differs between processors:
    // inf + -inf is -nan on x86, nan on arm64.
    void write(float number)
    {
        if (std::isnan(number)) [[unlikely]] {
            write("nan");
            return;
        }
        std::array<char, 64> text{}; // room for the longest, such as "-1.17549e-38"
        const auto written =
            std::to_chars(text.begin(), text.end(), number, std::chars_format::general, 6);
        write(std::string_view(text.data(), static_cast<std::size_t>(written.ptr - text.data())));
    }

    // Hands everything written so far to standard output. Throws OutputLost when it fails.
    void flush()
    {
        if (output_next_ == output_start_) {
            return;
        }
        const std::span<const char> pending(output_start_, output_next_);
        output_next_ = output_start_;
        if (!sink_(pending)) {
            throw OutputLost{};
        }
    }

    // The next number, after any white space, including line ends. A number must end at white
    // space or at the end of input: "4,5" is bad text, not 4 with ",5" left over. On bad text,
    // reading stops where the text stopped being a number; see drop_rest_of_line().
    ReadResult<std::int32_t> read_count()
    {
        if (!skip_white_space()) {
            return {ReadStatus::end_of_input, {}};
        }
        return recognise<CountRecogniser>();
    }

    ReadResult<float> read_grade()
    {
        if (!skip_white_space()) {
            return {ReadStatus::end_of_input, {}};
        }
        if (const Recognition<float> whole = read_buffered_grade(next_, end_); whole.complete())
            [[likely]] {
            next_ = whole.end;
            return whole.result;
        }
        return recognise<GradeRecogniser>();
    }

    // Skips the input up to and including the next line end, or to the end of input.
    void drop_rest_of_line()
    {
        for (;;) {
            const auto left = static_cast<std::size_t>(end_ - next_);
            if (const void* line_end = left == 0 ? nullptr : std::memchr(next_, '\n', left)) {
                next_ = static_cast<const char*>(line_end) + 1;
                return;
            }
            next_ = end_;
            if (!refill()) {
                return;
            }
        }
    }

  private:
    // A text whose length is known only at run time, such as a grade prompt, is copied with two
    // overlapping moves when it is short, which is cheaper than a call to memcpy. Each move reads
    // and writes only bytes of the text.
    static void copy_text(std::string_view text, char* to) noexcept
    {
        const char* const from = text.data();
        const std::size_t size = text.size();
        if (size > 32) [[unlikely]] {
            std::memcpy(to, from, size);
        }
        else if (size >= 16) {
            copy_two_moves<16>(from, size, to);
        }
        else if (size >= 8) {
            copy_two_moves<8>(from, size, to);
        }
        else if (size >= 4) {
            copy_two_moves<4>(from, size, to);
        }
        else if (size >= 2) {
            copy_two_moves<2>(from, size, to);
        }
        else if (size == 1) {
            *to = *from;
        }
    }

    // The first and the last move_size bytes, for a size from move_size to twice it.
    template <std::size_t move_size>
    static void copy_two_moves(const char* from, std::size_t size, char* to) noexcept
    {
        std::memcpy(to, from, move_size);
        std::memcpy(to + size - move_size, from + size - move_size, move_size);
    }

    void write_in_parts(std::string_view text)
    {
        while (text.size() > static_cast<std::size_t>(output_end_ - output_next_)) {
            const auto part = static_cast<std::size_t>(output_end_ - output_next_);
            std::copy_n(text.begin(), part, output_next_);
            output_next_ = output_end_;
            text.remove_prefix(part);
            flush();
        }
        output_next_ = std::copy(text.begin(), text.end(), output_next_);
    }

    // Refills the empty buffer; false at the end of input, which stays ended.
    //
    // The source may have written into the whole buffer, whatever it answers: the Windows C
    // run-time's text mode copies the bytes from a 0x1A on before it answers that the input has
    // ended. The buffered text is therefore always set anew from the answer alone, with its '\0'
    // after it, and at the end of input it is empty. (Written as two cases, which the compiler
    // makes into a shorter loop over the grades than one.)
    bool refill()
    {
        if (ended_) {
            return false;
        }
        flush();
        std::size_t size = source_(std::span<char>(input_start_, input_capacity_));
        std::size_t first = 0;
        if (!started_) [[unlikely]] {
            started_ = true;
            first = byte_order_mark_at_start(size);
        }
        if (size == 0) {
            ended_ = true;
            next_ = input_start_;
            end_ = input_start_;
            input_start_[0] = '\0';
            return false;
        }
        next_ = input_start_ + first;
        end_ = input_start_ + size;
        input_start_[size] = '\0';
        return true;
    }

    // A UTF-8 byte-order mark at the very start of the input is no part of its text: Notepad and
    // spreadsheets write one before a file of grades, whose count would otherwise be bad text.
    // Answers how many of the buffered bytes it takes. The mark may arrive in pieces: more is read
    // while what has come may still be one, and the buffered size grows with it.
    std::size_t byte_order_mark_at_start(std::size_t& size)
    {
        constexpr std::string_view mark = "\xEF\xBB\xBF";
        while (size > 0 && size < mark.size() &&
               std::string_view(input_start_, size) == mark.substr(0, size)) {
            const std::size_t more =
                source_(std::span<char>(input_start_ + size, input_capacity_ - size));
            if (more == 0) {
                // What came is read as it is, and then the input has ended.
                ended_ = true;
                return 0;
            }
            size += more;
        }
        return size >= mark.size() && std::string_view(input_start_, mark.size()) == mark
                   ? mark.size()
                   : 0;
    }

    // Skips white space, refilling as needed; false at the end of input.
    bool skip_white_space()
    {
        for (;;) {
            // Stops at the '\0' after the buffered text, if not before.
            while (is_white_space(*next_)) {
                ++next_;
            }
            if (next_ != end_) [[likely]] {
                return true;
            }
            if (!refill()) {
                return false;
            }
        }
    }

    // Reads the number that begins at next_ with the recogniser, given the buffered text from the
    // number's first character on and then each refill, until the number ends.
    template <typename Recogniser>
    auto recognise() -> decltype(Recogniser{}.read_at_end())
    {
        Recogniser recogniser;
        for (;;) {
            const auto part = recogniser.read(next_, end_);
            if (part.complete()) {
                next_ = part.end;
                return part.result;
            }
            next_ = end_;
            if (!refill()) {
                return recogniser.read_at_end();
            }
        }
    }

    Source source_;
    Sink sink_;
    char* input_start_;
    std::size_t input_capacity_;
    const char* next_;
    const char* end_;
    bool started_ = false;
    bool ended_ = false;
    char* output_start_;
    char* output_next_;
    char* output_end_;
};
