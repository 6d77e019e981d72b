// The standard streams on Windows, through the C run-time's descriptors. They are in text mode,
// so a line end is written as CR LF, and CR LF is read as a line end.

#include "standard_streams.hpp"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// The run-time counts in unsigned int and answers in int.
unsigned int chunk_size(std::size_t size)
{
    return static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
}

bool write_all(int fd, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const int written = _write(fd, bytes.data(), chunk_size(bytes.size()));
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::size_t read_standard_input(std::span<char> buffer)
{
    const int size = _read(standard_input, buffer.data(), chunk_size(buffer.size()));
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

bool write_standard_output(std::span<const char> bytes)
{
    return write_all(standard_output, bytes);
}

void write_standard_error_line(std::string_view message)
{
    std::string line(message);
    line += '\n';
    write_all(standard_error, line);
}

namespace {

// Whether the standard stream is the console itself. (_isatty answers yes for any character
// device, NUL among them.)
bool is_console(DWORD standard_stream)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standard_stream), &mode) != 0;
}

} // namespace

bool standard_output_is_terminal()
{
    return is_console(STD_OUTPUT_HANDLE);
}

bool standard_error_may_follow_prompt()
{
    // Typed at the console, the input ended with an Enter; read from elsewhere (a file, a pipe,
    // NUL), it ended after the prompt, if the prompt is on the console.
    return is_console(STD_ERROR_HANDLE) && standard_output_is_terminal() &&
           !is_console(STD_INPUT_HANDLE);
}
