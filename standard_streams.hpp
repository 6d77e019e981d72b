#pragma once

// The process's standard streams, as the platform gives them: unbuffered, in text mode.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads what standard input has, waiting if it has nothing yet. 0 at the end of input, and also
// when standard input cannot be read at all (closed, a directory, a read error): either way no
// more grades will come.
std::size_t read_standard_input(std::span<char> buffer);

// Writes all of the bytes to standard output; false when they cannot be written.
bool write_standard_output(std::span<const char> bytes);

// Writes the message and a line end to standard error. Failure is ignored: there is nowhere left
// to report it.
void write_standard_error_line(std::string_view message);

// Makes the file, named in UTF-8, standard input in place of what it was, with the same text mode.
// Answers 0, or why it cannot be read as errno has it: EISDIR for a directory.
int open_as_standard_input(const std::string& name);

// Whether standard output is the terminal (on Windows, the console), where the user reads it;
// whether standard input is, where the user types and the terminal shows what is typed.
bool standard_output_is_terminal();
bool standard_input_is_terminal();

// Whether standard error is the terminal, and the cursor may still stand there right after a
// prompt when the input ends, as it does after Ctrl-D: a message must then begin on a new line.
// (A Windows console ends its typed input with Ctrl-Z and Enter, and the Enter has begun a new
// line.)
bool standard_error_may_follow_prompt();

#ifdef _WIN32
// The command line's arguments, which Windows gives in UTF-16, in UTF-8.
std::vector<std::string> arguments_in_utf8(int argc, wchar_t** argv);
#endif
