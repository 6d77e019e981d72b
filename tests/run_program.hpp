#pragma once

// Runs a program the way a user's shell would with redirected streams: given bytes on standard
// input, standard output and standard error captured. The program runs in a session of its own,
// without a controlling terminal, so its closing wait never waits on the terminal running the
// tests.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The program to test, and how its streams behave, from the test program's command line
// (test_main.cpp).
struct ProgramUnderTest {
    std::vector<std::string> command; // empty when none was given
    bool text_mode = false;
};
const ProgramUnderTest& program_under_test();

// Standard input: the bytes through a pipe, the bytes in a file, or no standard input at all.
enum class InputFrom : unsigned char {
    bytes,
    file,
    closed,
    directory,  // a directory, as with `srednia < /`
    write_only, // a file opened only for writing, as with `srednia 0> file`
    // Through a pipe left in non-blocking mode, as some programs leave the standard streams they
    // hand on: a read finds nothing rather than waiting.
    non_blocking_pipe,
    // The same, with the bytes held back until the program has waited a second for them.
    non_blocking_pipe_late
};
enum class OutputTo : unsigned char {
    captured,
    captured_with_errors, // standard error into the same pipe, as with `2>&1`
    full_disk,
    closed,
    pipe_without_reader,
    // Standard output captured, standard error into a pipe that nobody reads.
    errors_to_pipe_without_reader
};

struct ProgramStart {
    std::vector<std::string> command = {};
    std::string standard_input = {};
    InputFrom input_from = InputFrom::bytes;
    OutputTo output_to = OutputTo::captured;
    std::chrono::milliseconds timeout{30'000};
    // The folder the program runs in, when not empty.
    std::string directory = {};
    // Instead of standard_input, when set: fills the buffer with the next bytes of input and says
    // how many, 0 at the end. For inputs too large to hold in the test: the program is forked
    // from the test, and would start out with its memory.
    std::function<std::size_t(std::span<char>)> input_source = {};
};

struct ProgramRun {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;     // when it exited
    int end_signal = 0;       // when a signal ended it
    bool timed_out = false;   // it was killed after the timeout
    long peak_memory_kib = 0; // the largest resident set it had
    // For input held back: the share of a processor the program used while it waited for it,
    // none for a program asleep until the input comes; unknown for one that had gone.
    std::optional<double> processor_share_while_waiting;
};

ProgramRun run_program(const ProgramStart& start);

// A folder of the test's own in the temporary folder, removed with everything in it when it goes,
// for the files the program is given.
class Folder {
  public:
    Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    [[nodiscard]] std::string path() const { return path_; }
    // Writes the bytes to the file of that name, in UTF-8, in the folder; answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;

  private:
    std::string path_;
};

// Runs the command in place of the calling process, a child of the test: [PROGRAM, WORDS...],
// found on PATH as a shell finds it. Where it cannot run, the child ends with status 127.
[[noreturn]] void exec_command(const std::vector<std::string>& command);

// The processor time the process has used so far, all of its threads, from their schedstat in
// /proc; none once it has gone.
std::optional<std::chrono::nanoseconds> processor_time(pid_t process);
