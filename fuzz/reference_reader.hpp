#pragma once

// A reference reading of counts and grades, written separately from the program's syntax, as the
// rules say: the extent of each number by hand over the whole input, counts by strtoll, grades by
// C's strtod, rounded to single precision. Both fuzzers check the program against it.

#include "number_syntax.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace reference {

inline bool white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool digit(char c)
{
    return c >= '0' && c <= '9';
}

struct Expected {
    ReadStatus status;
    double value = 0; // the count, or the grade as a float
};

// The syntax written out as the grammar says, over the whole input.
class Reader {
  public:
    // A UTF-8 byte-order mark at the very start is no part of the input; with a UTF-16 one, as
    // the start of a file saved in UTF-16, the input has ended.
    explicit Reader(std::string_view input) : input_(input)
    {
        if (input_.starts_with("\xEF\xBB\xBF")) {
            at_ = 3;
        }
        utf16_ = input_.starts_with("\xFF\xFE") || input_.starts_with("\xFE\xFF");
        if (utf16_) {
            at_ = input_.size();
        }
    }

    [[nodiscard]] bool utf16() const { return utf16_; }

    Expected read(bool count)
    {
        while (at_ < input_.size() && white(input_[at_])) {
            ++at_;
        }
        if (at_ == input_.size()) {
            return {ReadStatus::end_of_input};
        }
        const std::size_t start = at_;
        std::size_t end = start;
        bool has_digit = false;
        bool nonzero = false;
        const auto digits = [&] {
            while (end < input_.size() && digit(input_[end])) {
                has_digit = true;
                nonzero = nonzero || input_[end] != '0';
                ++end;
            }
        };
        if (end < input_.size() && (input_[end] == '+' || input_[end] == '-')) {
            ++end;
        }
        digits();
        if (!count) {
            if (end < input_.size() && input_[end] == '.') {
                ++end;
                digits();
            }
            if (has_digit && end < input_.size() && (input_[end] == 'e' || input_[end] == 'E')) {
                ++end;
                if (end < input_.size() && (input_[end] == '+' || input_[end] == '-')) {
                    ++end;
                }
                while (end < input_.size() && digit(input_[end])) {
                    ++end;
                }
            }
        }
        at_ = end;
        if (!has_digit || (end < input_.size() && !white(input_[end]))) {
            return {ReadStatus::bad_text};
        }
        const std::string text(input_.substr(start, end - start));
        errno = 0;
        if (count) {
            const long long value = std::strtoll(text.c_str(), nullptr, 10);
            if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
                value > std::numeric_limits<std::int32_t>::max()) {
                return {ReadStatus::out_of_range};
            }
            return {ReadStatus::number, static_cast<double>(value)};
        }
        const double value = std::strtod(text.c_str(), nullptr);
        // Out of the double range: overflow, or a nonzero number that comes out as zero.
        if (std::isinf(value) || (value == 0 && nonzero)) {
            return {ReadStatus::bad_text};
        }
        return {ReadStatus::number, static_cast<double>(static_cast<float>(value))};
    }

    void drop_rest_of_line()
    {
        // A line ends at a LF, or at a CR, as in an old Mac file.
        const std::size_t line_end = input_.find_first_of("\n\r", at_);
        at_ = line_end == std::string_view::npos ? input_.size() : line_end + 1;
    }

  private:
    std::string_view input_;
    std::size_t at_ = 0;
    bool utf16_ = false;
};

} // namespace reference
