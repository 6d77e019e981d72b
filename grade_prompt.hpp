#pragma once

// The prompt for a grade: the text before the grade index, the index in decimal (no sign, no
// leading zeros or blanks) and the text after it, kept as one text whose index is counted up in
// place. Counting the digits up takes the dialogue a third less time than writing each index anew.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

class GradePrompt {
  public:
    static constexpr std::size_t capacity = 64;
    static constexpr std::size_t longest_index = 10; // 2147483647, the largest count

    // The prompt for an index from 0 up; the texts around it are at most capacity -
    // longest_index long together.
    GradePrompt(std::string_view before_index, std::string_view after_index,
                std::int32_t index = 0) noexcept
        : after_index_(after_index), first_digit_(before_index.size()), index_(index)
    {
        std::copy(before_index.begin(), before_index.end(), text_.begin());
        write_index();
    }

    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] std::string_view text() const noexcept { return {text_.data(), size_}; }

    // The prompt for the next index. Never called past the largest count.
    void advance() noexcept
    {
        ++index_;
        std::size_t at = last_digit_;
        // Trailing nines become zeros and carry; all nines make the index a digit longer.
        while (text_[at] == '9') {
            text_[at] = '0';
            if (at == first_digit_) {
                write_index();
                return;
            }
            --at;
        }
        ++text_[at];
    }

  private:
    void write_index() noexcept
    {
        char* const first = text_.data() + first_digit_;
        char* const end = std::to_chars(first, first + longest_index, index_).ptr;
        last_digit_ = static_cast<std::size_t>(end - text_.data()) - 1;
        size_ = static_cast<std::size_t>(std::copy(after_index_.begin(), after_index_.end(), end) -
                                         text_.data());
    }

    std::array<char, capacity> text_{};
    std::string_view after_index_;
    std::size_t first_digit_;
    std::size_t last_digit_ = 0;
    std::size_t size_ = 0;
    std::int32_t index_;
};
