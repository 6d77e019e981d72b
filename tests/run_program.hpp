#pragma once

// Runs a program the way a user's shell would with redirected streams: given bytes on standard
// input, standard output and standard error captured. The program runs in a session of its own,
// without a controlling terminal, so its closing wait never waits on the terminal running the
// tests.

#include <chrono>
#include <string>
#include <vector>

enum class InputFrom : unsigned char { bytes, closed };
enum class OutputTo : unsigned char { captured, full_disk, closed };

struct ProgramStart {
    std::vector<std::string> command;
    std::string standard_input;
    InputFrom input_from = InputFrom::bytes;
    OutputTo output_to = OutputTo::captured;
    std::chrono::milliseconds timeout{30'000};
};

struct ProgramRun {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;   // when it exited
    int end_signal = 0;     // when a signal ended it
    bool timed_out = false; // it was killed after the timeout
};

ProgramRun run_program(const ProgramStart& start);
