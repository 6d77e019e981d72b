#pragma once

// A program running at a new terminal of its own, a pseudo-terminal, with the test at the
// keyboard and the screen, driven the way a user types at it.
//
// As under a job-control shell, the program runs as a job of the terminal's session, in a process
// group of its own: a small stand-in for the shell leads the session, waits for the program and
// ends as it ended. A background job can be brought to the foreground, as with `fg`.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the program is started at the terminal.
struct Job {
    // As with `srednia < grades.txt > /dev/null &`: a background job, with this as its standard
    // input and standard output going nowhere.
    bool background = false;
    std::string standard_input = {};
    // As after `ulimit -s`, in KiB; 0 for the test's own limit.
    rlim_t stack_limit_kib = 0;
};

bool same_settings(const termios& a, const termios& b);

class TerminalSession {
  public:
    using milliseconds = std::chrono::milliseconds;

    // The command: the program, and any words before it, such as a launcher.
    explicit TerminalSession(const std::vector<std::string>& command, const Job& job = {});
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();

    void type(std::string_view keys) const;

    // Waits until the text appears on the screen after what was seen before. On timeout, the
    // failure quotes what the screen shows instead.
    testing::AssertionResult shows(std::string_view text,
                                   milliseconds timeout = std::chrono::seconds(10));
    // The screen's text not yet matched by shows().
    std::string rest_of_screen();

    // Waits until the terminal is in a program's key-reading mode: no line editing, no echo.
    [[nodiscard]] bool waits_for_key(milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the program has read everything typed so far.
    [[nodiscard]] bool input_taken(milliseconds timeout = std::chrono::seconds(10)) const;
    // What is still in the terminal's input queue, for whatever reads the terminal next.
    [[nodiscard]] std::string pending_input() const;

    // The wait status once the program has ended; nothing if it has not by then.
    std::optional<int> status_within(milliseconds timeout);
    // Whether the program is stopped (or not, as asked) within the timeout.
    [[nodiscard]] bool stopped_within(bool stopped,
                                      milliseconds timeout = std::chrono::seconds(10)) const;

    void send_signal(int signal_number) const;
    // As bash's `kill -SIGNAL %1` does to a stopped job: the signal, then SIGCONT so that the job
    // can act on it.
    void kill_job(int signal_number) const;
    // As `fg`: the shell gives the job the terminal and continues it.
    void bring_to_foreground() const;

    [[nodiscard]] termios settings() const;
    [[nodiscard]] const termios& settings_before() const { return settings_before_; }

  private:
    bool read_screen(std::chrono::steady_clock::time_point deadline);

    int screen_ = -1;
    int terminal_ = -1;
    int command_ = -1;
    termios settings_before_{};
    pid_t shell_ = -1;
    pid_t program_ = -1;
    bool ended_ = false;
    std::string screen_text_;
    std::size_t seen_ = 0;
};

// Whether the wait status is an exit with this status.
bool exited_with(std::optional<int> status, int exit_status);
