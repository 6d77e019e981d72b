#pragma once

// Standard streams in memory, for running the dialogue under the fuzzer.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

struct FuzzStreams {
    std::string_view input;
    std::size_t given = 0;
    std::size_t piece_size = 1;
    // Bytes standard output takes before it fails, as a full disk would.
    std::size_t output_room = std::numeric_limits<std::size_t>::max();
    std::string output;
    std::string errors;

    // Whether the last line written to standard error is this one ("" for none).
    bool errors_end_with(std::string_view line) const
    {
        if (line.empty()) {
            return errors.empty() || errors.back() == '\n';
        }
        const std::string last = std::string(line) + '\n';
        return errors.size() >= last.size() &&
               std::string_view(errors).substr(errors.size() - last.size()) == last;
    }
};

FuzzStreams& fuzz_streams();
