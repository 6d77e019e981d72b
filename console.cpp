#include "console.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

Console::Console(std::span<char> input_buffer, Source source, std::span<char> output_buffer,
                 Sink sink) noexcept
    : source_(source), sink_(sink), input_buffer_(input_buffer.first(input_buffer.size() - 1)),
      next_(input_buffer.data()), end_(input_buffer.data()), output_buffer_(output_buffer)
{
    input_buffer[0] = '\0';
}

void Console::write(std::string_view text)
{
    // A text that fits the buffer goes to standard output in one piece, so that no character of
    // an answer shown is cut in two (the Windows console converts each piece on its own).
    if (text.size() > output_buffer_.size() - output_size_) {
        flush();
        if (text.size() > output_buffer_.size()) {
            if (!sink_(text)) {
                throw OutputLost{};
            }
            return;
        }
    }
    std::memcpy(output_buffer_.data() + output_size_, text.data(), text.size());
    output_size_ += text.size();
}

void Console::write(float mean)
{
    // A NaN is "nan" whatever its sign, which means nothing to a user and differs between
    // processors: inf + -inf is -nan on x86, nan on arm64.
    if (std::isnan(mean)) {
        write("nan");
        return;
    }
    std::array<char, 64> text{}; // room for the longest, such as "-1.17549e-38"
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), mean, std::chars_format::general, 6);
    write(std::string_view(text.data(), static_cast<std::size_t>(written.ptr - text.data())));
}

void Console::flush()
{
    if (output_size_ == 0) {
        return;
    }
    const std::span<const char> pending = output_buffer_.first(output_size_);
    output_size_ = 0;
    if (!sink_(pending)) {
        throw OutputLost{};
    }
}

ReadResult<std::int32_t> Console::read_count()
{
    return read_answer(::read_count);
}

ReadResult<float> Console::read_grade()
{
    return read_answer(::read_grade);
}

template <typename Number>
ReadResult<Number> Console::read_answer(NumberReading<Number> (*read)(const char*,
                                                                      const char*) noexcept)
{
    // White space before the answer, across line ends and refills.
    for (;;) {
        while (is_white_space(*next_)) {
            ++next_;
        }
        if (next_ != end_) {
            break;
        }
        if (!read_more()) {
            return {ReadStatus::end_of_input, {}};
        }
    }
    // The answer ends at white space, or at the end of the input. One that reaches the end of the
    // buffered input may go on in what is still to come.
    const NumberReading<Number> reading = read(next_, end_);
    if (reading.end == end_ && !ended_) {
        return read_long_answer<Number>();
    }
    if (reading.end != end_ && !is_white_space(*reading.end)) {
        return {ReadStatus::bad_text, {}};
    }
    if (reading.result.status == ReadStatus::number) {
        take_text(reading.end);
        end_shown_answer();
    }
    return reading.result;
}

// An answer that goes on past the buffered input, read piece by piece as more comes.
template <typename Number>
ReadResult<Number> Console::read_long_answer()
{
    LongAnswer<Number> answer;
    do {
        take_text(answer.read(next_, end_));
    } while (next_ == end_ && read_more());
    if (next_ != end_ && !is_white_space(*next_)) {
        return {ReadStatus::bad_text, {}};
    }
    const ReadResult<Number> result = answer.result();
    if (result.status == ReadStatus::number) {
        end_shown_answer();
    }
    return result;
}

void Console::drop_rest_of_line()
{
    for (;;) {
        // An old Mac file ends its lines with a CR alone.
        take_text(std::find_if(next_, end_, [](char c) { return c == '\n' || c == '\r'; }));
        if (next_ != end_) {
            ++next_;
            break;
        }
        if (!read_more()) {
            break;
        }
    }
    end_shown_answer();
}

// Reads on to `to`, past text of the answer or of the rest of its line.
void Console::take_text(const char* to)
{
    if (showing_) {
        shown_.add({next_, to});
    }
    next_ = to;
}

void Console::end_shown_answer()
{
    if (showing_) {
        write(shown_.take());
        write("\n");
    }
}

// Reads more input behind the unread text, which is moved to the front of the buffer first: only
// ever the start of a byte-order mark, for an answer is read in pieces. False at the end of input,
// which stays ended.
bool Console::read_more()
{
    if (ended_) {
        return false;
    }
    char* const start = input_buffer_.data();
    const auto unread = static_cast<std::size_t>(end_ - next_);
    std::memmove(start, next_, unread);
    next_ = start;
    end_ = start + unread;
    flush();
    // Only the bytes answered are read, and the '\0' after them is written anew: the Windows C
    // run-time's text mode, for one, may have written into the rest of the buffer before it
    // answers that the input has ended.
    const std::size_t size = source_(input_buffer_.subspan(unread));
    end_ += size;
    input_buffer_.data()[end_ - start] = '\0';
    if (size == 0) {
        ended_ = true;
        return false;
    }
    if (!started_) {
        read_start_of_input();
    }
    return true;
}

// The byte-order marks that may begin the input. One may arrive in pieces: more is read while
// what has come may still be one.
void Console::read_start_of_input()
{
    started_ = true;
    constexpr std::array<std::string_view, 3> marks{"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const auto start = [this] { return std::string_view(next_, end_); };
    const auto may_be = [&](std::string_view mark) {
        return start().size() < mark.size() && mark.starts_with(start());
    };
    while (std::any_of(marks.begin(), marks.end(), may_be) && read_more()) {
    }
    if (start().starts_with(marks[0])) {
        next_ += marks[0].size();
    }
    else if (start().starts_with(marks[1]) || start().starts_with(marks[2])) {
        // UTF-16: nothing in it can be read as numbers.
        utf16_ = true;
        ended_ = true;
        next_ = end_;
    }
}
