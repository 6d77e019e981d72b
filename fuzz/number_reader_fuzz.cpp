// Fuzzes the number reader against a reference reading of the same bytes, written separately from
// the syntax: counts by strtoll, grades by C's strtod, rounded to single precision. Every result,
// and every grade's value bit for bit, must agree.
//
// The first input byte chooses how the reader gets its input (all at once, or in pieces of 1 to
// 16 bytes) and which of the reads are counts; the rest is the input.

#include "console.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

bool white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

struct Expected {
    ReadStatus status;
    double value = 0; // the count, or the grade as a float
};

// The reference reader: the syntax written out as the grammar says, over the whole input.
class Reference {
  public:
    explicit Reference(std::string_view input) : input_(input) {}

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
                return {ReadStatus::bad_text};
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
        const std::size_t line_end = input_.find('\n', at_);
        at_ = line_end == std::string_view::npos ? input_.size() : line_end + 1;
    }

  private:
    std::string_view input_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::setlocale(LC_ALL, "C");
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece_size = (choice & 0x80) != 0 ? input.size() + 1 : 1 + (choice & 0x0f);

    // The console's streams are plain functions: they find the input here.
    static std::string_view pending;
    static std::size_t piece;
    pending = input;
    piece = piece_size;
    static std::array<char, 64 * 1024 + 1> input_buffer;
    static std::array<char, 64 * 1024> output_buffer;
    Console reader{input_buffer,
                   [](std::span<char> buffer) {
                       const std::size_t size = std::min({piece, buffer.size(), pending.size()});
                       std::memcpy(buffer.data(), pending.data(), size);
                       pending.remove_prefix(size);
                       return size;
                   },
                   output_buffer, [](std::span<const char>) { return true; }};
    Reference reference(input);

    for (unsigned read = 0;; ++read) {
        // Bits 4 to 6 of the choice say which of each three reads are counts, in turn.
        const bool count = ((choice >> 4) & (1U << (read % 3))) != 0;
        const Expected expected = reference.read(count);
        ReadStatus status{};
        double value = 0;
        if (count) {
            const auto result = reader.read_count();
            status = result.status;
            value = result.number;
        }
        else {
            const auto result = reader.read_grade();
            status = result.status;
            value = result.number;
        }
        if (status != expected.status) {
            __builtin_trap();
        }
        if (status == ReadStatus::end_of_input) {
            return 0;
        }
        if (status == ReadStatus::number &&
            std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected.value)) {
            __builtin_trap();
        }
        if (status == ReadStatus::bad_text) {
            reader.drop_rest_of_line();
            reference.drop_rest_of_line();
        }
    }
}
