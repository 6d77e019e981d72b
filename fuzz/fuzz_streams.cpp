// The platform's streams and key wait, replaced for the dialogue fuzzer.

#include "fuzz_streams.hpp"

#include "key_wait.hpp"
#include "scribble.hpp"
#include "standard_streams.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// For the one input buffer that the dialogue reads into, from one run to the next.
Scribbler scribbler;

} // namespace

FuzzStreams& fuzz_streams()
{
    static FuzzStreams streams;
    return streams;
}

std::size_t read_standard_input(std::span<char> buffer)
{
    FuzzStreams& streams = fuzz_streams();
    const std::size_t size =
        std::min({streams.piece_size, buffer.size(), streams.input.size() - streams.given});
    scribbler.scribble(buffer);
    std::memcpy(buffer.data(), streams.input.data() + streams.given, size);
    scribbler.answered(size);
    streams.given += size;
    return size;
}

bool write_standard_output(std::span<const char> bytes)
{
    FuzzStreams& streams = fuzz_streams();
    if (bytes.size() > streams.output_room) {
        return false;
    }
    streams.output_room -= bytes.size();
    streams.output.append(bytes.data(), bytes.size());
    return true;
}

void write_standard_error_line(std::string_view message)
{
    fuzz_streams().errors.append(message).append("\n");
}

int open_as_standard_input(const std::string& /*name*/)
{
    return ENOENT; // the dialogue fuzzer names no file
}

bool standard_output_is_terminal()
{
    return false;
}

bool standard_input_is_terminal()
{
    return false;
}

bool standard_error_may_follow_prompt()
{
    return false;
}

void wait_for_key() {}

bool console_closes_with_program()
{
    return false;
}
