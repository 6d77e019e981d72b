#pragma once

// Standard streams in memory, for running the dialogue under the fuzzer. Standard input scribbles
// over the buffer it reads into, beyond the bytes it answers.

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
};

FuzzStreams& fuzz_streams();
