#pragma once

// The prompt for a grade: the text before the grade index, the index in decimal (no sign, no
// leading zeros or blanks), and the text after it, kept as one text whose index is counted up in
// place. The indexes come one after another: counting the digits up is cheaper than converting
// each index anew, and one text is written with fewer moves than three.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

class GradePrompt {
  public:
    // Room for the texts around the index and the longest index, 2147483647.
    static constexpr std::size_t capacity = 64;
    static constexpr std::size_t longest_index = 10;

    // The prompt for an index from 0 up; the texts around it are at most capacity - longest_index
    // long together.
    GradePrompt(std::string_view before_index, std::string_view after_index,
                std::int32_t index = 0) noexcept
        : before_size_(before_index.size()), after_index_(after_index), index_(index)
    {
        for (std::size_t i = 0; i < before_size_; ++i) {
            text_[i] = before_index[i];
        }
        write_index();
    }

    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] std::string_view text() const noexcept { return {text_.data(), size_}; }

    // The prompt for the next index. Never called past the largest count, 2147483647.
    void advance() noexcept
    {
        ++index_;
        std::size_t position = index_end_ - 1;
        if (text_[position] == '9') [[unlikely]] {
            // Trailing nines become zeros, and the digit before them grows.
            while (text_[position] == '9') {
                text_[position] = '0';
                if (position == before_size_) {
                    // All nines: the index has one digit more.
                    write_index();
                    return;
                }
                --position;
            }
        }
        ++text_[position];
    }

  private:
    // Writes the index and the text after it.
    void write_index() noexcept
    {
        char* const first = text_.data() + before_size_;
        index_end_ = static_cast<std::size_t>(
            std::to_chars(first, first + longest_index, index_).ptr - text_.data());
        for (std::size_t i = 0; i < after_index_.size(); ++i) {
            text_[index_end_ + i] = after_index_[i];
        }
        size_ = index_end_ + after_index_.size();
    }

    std::array<char, capacity> text_{};
    std::size_t before_size_;
    std::string_view after_index_;
    std::int32_t index_;
    std::size_t index_end_ = 0;
    std::size_t size_ = 0;
};
