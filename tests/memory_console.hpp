#pragma once

// A console whose standard input and output are in memory, for testing the console and the
// number readers on their own. Input arrives in pieces of a chosen size, as a terminal or a pipe
// may deliver it, and the rest of the buffer it is read into is scribbled over, as the Windows
// C run-time leaves it; each flush of the output is kept.

#include "console.hpp"
#include "scribble.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

class MemoryConsole {
  public:
    static constexpr std::size_t buffer_size = std::size_t{64} * 1024;

    // The console's streams are plain functions; they reach this object through `active`, so only
    // one MemoryConsole may exist at a time.
    explicit MemoryConsole(std::string input = {}, std::size_t piece_size = buffer_size,
                           bool output_fails = false)
        : input_(std::move(input)), piece_size_(piece_size), output_fails_(output_fails)
    {
        active = this;
    }
    MemoryConsole(const MemoryConsole&) = delete;
    MemoryConsole& operator=(const MemoryConsole&) = delete;
    ~MemoryConsole() { active = nullptr; }

    Console& console() { return console_; }
    // What reached the output at each flush.
    [[nodiscard]] const std::vector<std::string>& flushes() const { return flushes_; }
    // Everything that reached the output.
    [[nodiscard]] std::string output() const
    {
        std::string all;
        for (const std::string& flush : flushes_) {
            all += flush;
        }
        return all;
    }
    // How many flushes had happened at each read of the input.
    [[nodiscard]] const std::vector<std::size_t>& flushes_at_reads() const
    {
        return flushes_at_reads_;
    }

  private:
    static std::size_t give_piece(std::span<char> buffer)
    {
        MemoryConsole& self = *active;
        self.flushes_at_reads_.push_back(self.flushes_.size());
        const std::size_t size =
            std::min({self.piece_size_, buffer.size(), self.input_.size() - self.given_});
        self.scribbler_.scribble(buffer);
        std::copy_n(self.input_.data() + self.given_, size, buffer.data());
        self.scribbler_.answered(size);
        self.given_ += size;
        return size;
    }

    static bool take_flush(std::span<const char> bytes)
    {
        if (active->output_fails_) {
            return false;
        }
        active->flushes_.emplace_back(bytes.begin(), bytes.end());
        return true;
    }

    static inline MemoryConsole* active = nullptr;

    std::string input_;
    std::size_t piece_size_;
    bool output_fails_;
    std::size_t given_ = 0;
    std::vector<std::string> flushes_;
    std::vector<std::size_t> flushes_at_reads_;
    // Shared, as only one exists at a time: nothing to allocate and clear for each console. The
    // scribble over the input buffer is kept from one console to the next.
    static inline std::array<char, buffer_size + 1> input_buffer{};
    static inline std::array<char, buffer_size> output_buffer{};
    static inline Scribbler scribbler_;
    Console console_{input_buffer, give_piece, output_buffer, take_flush};
};
