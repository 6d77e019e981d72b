/*
 * Turns the source's bytes into counts and grades by moving next_ towards end_ through one buffer,
 * which is refilled when the two meet. Each read skips white space first and leaves the character
 * that ended the number unread. A number split between two refills is continued, since its
 * recogniser outlives the refill.
 */
#include "console_input.hpp"

#include "number_syntax.hpp"

#include <cstring>
#include <utility>

// Only a reference to the output is kept, so it must outlive this object.
ConsoleInput::ConsoleInput(Source source, ConsoleOutput& tied_output)
    : source_(std::move(source)), tied_output_(tied_output)
{
}

bool ConsoleInput::refill()
{
    if (ended_) {
        return false;
    }
    tied_output_.flush();
    const std::size_t size = source_(buffer_);
    if (size == 0) {
        ended_ = true;
        return false;
    }
    next_ = buffer_.data();
    end_ = next_ + size;
    return true;
}

bool ConsoleInput::skip_white_space()
{
    for (;;) {
        while (next_ != end_ && is_white_space(*next_)) {
            ++next_;
        }
        if (next_ != end_) {
            return true;
        }
        if (!refill()) {
            return false;
        }
    }
}

template <typename Text>
ReadStatus ConsoleInput::read_text(Text& text)
{
    for (;;) {
        while (next_ != end_ && text.take(*next_)) {
            ++next_;
        }
        if (next_ != end_) {
            return is_white_space(*next_) ? ReadStatus::number : ReadStatus::bad_text;
        }
        if (!refill()) {
            return ReadStatus::number;
        }
    }
}

ReadResult<std::int32_t> ConsoleInput::read_count()
{
    if (!skip_white_space()) {
        return {ReadStatus::end_of_input, 0};
    }
    CountText text;
    const ReadStatus status = read_text(text);
    if (status != ReadStatus::number) {
        return {status, 0};
    }
    // Text can pass character by character and still have no value; it is then bad text, already
    // consumed.
    const auto count = text.value();
    return count ? ReadResult<std::int32_t>{ReadStatus::number, *count}
                 : ReadResult<std::int32_t>{ReadStatus::bad_text, 0};
}

ReadResult<float> ConsoleInput::read_grade()
{
    if (!skip_white_space()) {
        return {ReadStatus::end_of_input, 0.0F};
    }
    // A null end leaves next_ where it was, so GradeText starts again at the grade's first
    // character.
    if (const PlainGrade plain = read_plain_grade(next_, end_); plain.end) {
        next_ = plain.end;
        return {ReadStatus::number, plain.grade};
    }
    GradeText text;
    const ReadStatus status = read_text(text);
    if (status != ReadStatus::number) {
        return {status, 0.0F};
    }
    const auto grade = text.value();
    return grade ? ReadResult<float>{ReadStatus::number, *grade}
                 : ReadResult<float>{ReadStatus::bad_text, 0.0F};
}

void ConsoleInput::drop_rest_of_line()
{
    for (;;) {
        const auto left = static_cast<std::size_t>(end_ - next_);
        // Before the first refill both pointers are null, and memchr must not be given a null
        // pointer, even for no bytes.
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
