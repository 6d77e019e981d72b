// The standard streams on Windows, through the C run-time's descriptors. They are in text mode,
// so a line end is written as CR LF, and CR LF is read as a line end.

#include "standard_streams.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

bool write_all(int fd, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        // The run-time counts in unsigned int; what is written here is at most a buffer's size.
        const int written = _write(fd, bytes.data(), static_cast<unsigned int>(bytes.size()));
        if (written <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Whether the standard stream is the console itself. (_isatty answers yes for any character
// device, NUL among them.) _dup2 sets the standard handle of the descriptor it moves to.
bool is_console(DWORD standard_stream)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standard_stream), &mode) != 0;
}

// The UTF-8 text in UTF-16, which takes no more units than UTF-8 takes bytes; a byte that is no
// part of a character becomes U+FFFD.
std::wstring in_utf16(std::string_view text)
{
    std::wstring wide(text.size(), L'\0');
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(size, 0)));
    return wide;
}

// Writes the UTF-8 bytes to the console in UTF-16, so that every letter of a file name or an
// answer shows as it is, whatever the console's code page; each line end as CR LF, as text mode
// writes it. (Changing the code page instead would outlive the program in the user's window.)
bool write_to_console(DWORD standard_stream, std::span<const char> bytes)
{
    std::wstring text;
    for (const wchar_t c : in_utf16({bytes.data(), bytes.size()})) {
        if (c == L'\n') {
            text += L'\r';
        }
        text += c;
    }
    const HANDLE console = GetStdHandle(standard_stream);
    for (std::wstring_view rest = text; !rest.empty();) {
        DWORD written = 0;
        if (WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written,
                          nullptr) == 0 ||
            written == 0) {
            return false;
        }
        rest.remove_prefix(written);
    }
    return true;
}

// Writes to the standard stream, the console's way when it is the console.
bool write_standard(int fd, DWORD standard_stream, std::span<const char> bytes)
{
    return is_console(standard_stream) ? write_to_console(standard_stream, bytes)
                                       : write_all(fd, bytes);
}

} // namespace

std::size_t read_standard_input(std::span<char> buffer)
{
    const int size = _read(standard_input, buffer.data(), static_cast<unsigned int>(buffer.size()));
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

bool write_standard_output(std::span<const char> bytes)
{
    return write_standard(standard_output, STD_OUTPUT_HANDLE, bytes);
}

void write_standard_error_line(std::string_view message)
{
    std::string line(message);
    line += '\n';
    write_standard(standard_error, STD_ERROR_HANDLE, line);
}

int open_as_standard_input(const std::string& name)
{
    const std::wstring wide_name = in_utf16(name);
    // A directory does not open as a file.
    const DWORD attributes = GetFileAttributesW(wide_name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    const int fd = _wopen(wide_name.c_str(), _O_RDONLY | _O_TEXT);
    if (fd < 0) {
        return errno;
    }
    const int error = fd == standard_input || _dup2(fd, standard_input) == 0 ? 0 : errno;
    if (fd != standard_input) {
        _close(fd);
    }
    return error;
}

bool standard_output_is_terminal()
{
    return is_console(STD_OUTPUT_HANDLE);
}

bool standard_input_is_terminal()
{
    return is_console(STD_INPUT_HANDLE);
}

bool standard_error_may_follow_prompt()
{
    // Typed at the console, the input ended with an Enter; read from elsewhere (a file, a pipe,
    // NUL), it ended after the prompt, if the prompt is on the console.
    return is_console(STD_ERROR_HANDLE) && standard_output_is_terminal() &&
           !standard_input_is_terminal();
}

std::vector<std::string> arguments_in_utf8(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(std::max(size, 1)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), size, nullptr, nullptr);
        argument.pop_back(); // the '\0' after it
        arguments.push_back(argument);
    }
    return arguments;
}
