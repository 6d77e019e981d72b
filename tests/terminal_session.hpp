#pragma once

// A program running at a new terminal of its own, a pseudo-terminal, with the test at the
// keyboard and the screen, driven the way a user types at it.
//
// As under a job-control shell, the program runs as a job of the terminal's session, in a process
// group of its own. A small stand-in for the shell leads the session, with the habits of real
// shells: at its prompt the terminal is in its line editor's settings, and it puts back the
// terminal's own before it gives the terminal to a job; when the job in the foreground stops, it
// takes the terminal back; `fg` and `bg` continue the job, in the foreground or in the background;
// and another program can run in the foreground while the job is stopped. It tells the test what
// becomes of the job, and the terminal's settings as the job left them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How the program is started at the terminal.
struct Job {
    // As with `srednia < grades.txt &`: a background job, started while the shell is at its
    // prompt, with its standard input from piped_input.
    bool background = false;
    // As with `printf '1 5\n' | srednia`: standard input from a pipe that holds this, instead of
    // the terminal.
    std::optional<std::string> piped_input = {};
    // As after `ulimit -s`, in KiB; 0 for the test's own limit.
    rlim_t stack_limit_kib = 0;
    // Standard error to a pipe that the test reads, instead of to the terminal.
    bool standard_error_apart = false;
    // As with `srednia | sed ...`: standard output to a pipe that the test reads.
    bool standard_output_apart = false;
    // As with `srednia < FILE` in the foreground, when not empty.
    std::string standard_input_file = {};
    // As after `export NAME=value`: NAME=value for each variable set for the program.
    std::vector<std::string> environment = {};
    // As with `srednia <&-`: no standard input at all.
    bool standard_input_closed = false;
    // As after `trap '' INT`: signals the program is started with ignored.
    std::vector<int> ignored_signals = {};
    // Signals the program is started with blocked, as a parent that blocks them leaves them.
    std::vector<int> blocked_signals = {};
    // As after `ulimit -n`: how many descriptors the program may have open; 0 for the test's own
    // limit.
    rlim_t descriptor_limit = 0;
    // As `stty` at the shell's prompt before the program starts: a change to the terminal's own
    // settings, which the shell puts back before it gives the program the terminal.
    std::function<void(termios&)> stty = {};
    // Run by a parent without job control (a script, or a terminal that runs the program itself):
    // when the job stops, it keeps the terminal, in whatever settings it has then.
    bool without_job_control = false;
    // Under a shell such as dash, which neither saves nor puts back the terminal's settings: at its
    // prompt they are as the job left them, `stty` there changes them as they are, and `fg` gives
    // them to the job so.
    bool dash_like_shell = false;
    // As with `tmux new-session "exec srednia"` or `xterm -e srednia`: the program alone at a
    // terminal of its own, leading its session, with its parent outside it. Its process group is
    // orphaned, and the system discards the stop signals sent to it (but SIGSTOP).
    bool window_of_its_own = false;
};

// What a program writes to one place, read as it comes and matched in order.
class Transcript {
  public:
    explicit Transcript(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    ~Transcript();

    // Waits until the text appears after what was matched before. On timeout, the failure quotes
    // what came instead.
    testing::AssertionResult shows(std::string_view text,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What came and was not matched yet.
    std::string rest();
    // What came between the last two texts matched.
    [[nodiscard]] const std::string& skipped() const { return skipped_; }
    [[nodiscard]] int fd() const { return fd_; }

  private:
    bool read_more(std::chrono::steady_clock::time_point deadline);

    int fd_;
    std::string name_;
    std::string text_;
    std::size_t seen_ = 0;
    std::string skipped_;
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
    // Types the keys as a terminal writes a paste, as fast as the terminal takes them; false if
    // it has not taken them all within the timeout, as when nothing reads them any more.
    [[nodiscard]] bool try_type(std::string_view keys, milliseconds timeout) const;

    // Waits until the text appears on the screen after what was seen before. On timeout, the
    // failure quotes what the screen shows instead.
    testing::AssertionResult shows(std::string_view text,
                                   milliseconds timeout = std::chrono::seconds(10))
    {
        return screen_->shows(text, timeout);
    }
    // The screen's text not yet matched by shows().
    std::string rest_of_screen() { return screen_->rest(); }
    // The screen's text between the last two matched by shows().
    [[nodiscard]] const std::string& skipped_on_screen() const { return screen_->skipped(); }
    // What the program wrote to standard error, or standard output, given apart.
    Transcript& standard_error() { return *standard_error_; }
    Transcript& standard_output() { return *standard_output_; }

    // Waits until the terminal's settings pass the test.
    [[nodiscard]] bool settings_become(const std::function<bool(const termios&)>& wanted,
                                       milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the terminal is in a key-reading mode, as the closing wait sets it: no line
    // editing, no echo, and no signals from keys, which are keys too.
    [[nodiscard]] bool waits_for_key(milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the program has read everything typed so far.
    [[nodiscard]] bool input_taken(milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until this much typed input waits in the terminal's queue.
    [[nodiscard]] bool input_queued(std::size_t size,
                                    milliseconds timeout = std::chrono::seconds(10)) const;
    // What is still in the terminal's input queue, for whatever reads the terminal next.
    [[nodiscard]] std::string pending_input() const;

    // The job's wait status once it has ended; nothing if it has not by then.
    std::optional<int> status_within(milliseconds timeout);
    // Whether the shell has seen the job stopped (or running, as asked) within the timeout.
    [[nodiscard]] bool stopped_within(bool stopped,
                                      milliseconds timeout = std::chrono::seconds(10));
    // Whether the shell sees the job stop once more, after the stops it has reported so far.
    [[nodiscard]] bool stops_again_within(milliseconds timeout = std::chrono::seconds(10));
    // The job's process as the system has it: its state in /proc ('S' asleep, 'T' stopped, ...),
    // and whether a signal is pending for it.
    [[nodiscard]] char process_state() const;
    [[nodiscard]] bool signal_pending(int signal_number) const;
    // Waits until the program has taken the signal sent to it, and is asleep again: it is no
    // longer pending, whether acted on or discarded.
    [[nodiscard]] bool signal_taken(int signal_number,
                                    milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the program is asleep in a read (of its standard input, at a prompt) or in a
    // poll (of the terminal, at its closing wait), and answers whether it is; for a poll, also
    // the timeout the program gave it, in milliseconds (-1 for none).
    enum class Call : unsigned char { read, poll };
    [[nodiscard]] bool asleep_in(Call call, milliseconds timeout = std::chrono::seconds(10)) const;
    [[nodiscard]] std::optional<int> poll_timeout() const;
    // The processor time the program has used so far; none once it has gone.
    [[nodiscard]] std::optional<std::chrono::nanoseconds> processor_time() const;

    void send_signal(int signal_number) const;
    // As a terminal window is made larger: the terminal sends its foreground job SIGWINCH.
    void resize() const;
    // As a terminal window is closed: the terminal hangs up. Nothing can be typed or seen after.
    void hang_up();
    // As bash's `kill -SIGNAL %1` does to a stopped job: the signal, then SIGCONT so that the job
    // can act on it.
    void kill_job(int signal_number) const;
    // As `fg`: the shell puts back the terminal's own settings, gives the job the terminal and
    // continues it.
    void bring_to_foreground();
    // As `bg`: the shell continues the job and keeps the terminal, at its prompt.
    void continue_in_background();
    // As `stty intr ^G` at the shell's prompt while the job is stopped: Ctrl-G becomes the
    // interrupt key, in the settings the shell puts back before `fg` too.
    void change_interrupt_key_at_prompt();
    static constexpr cc_t changed_interrupt_key = 0x07;
    // As `stty -ixon` there: Ctrl-S and Ctrl-Q no longer stop and start output.
    void turn_off_flow_control_at_prompt();
    // Runs, in the foreground, a program that puts the terminal in settings of its own, and stays
    // until the session ends; answers once they are in place. For when the job is stopped in the
    // background.
    [[nodiscard]] bool runs_foreground_program();

    [[nodiscard]] termios settings() const;
    // The terminal's own settings, as a new terminal has them.
    [[nodiscard]] const termios& settings_before() const { return settings_before_; }
    // The shell's, at its prompt: its line editor reads keys one at a time, unechoed, with
    // carriage returns as they are typed.
    [[nodiscard]] static termios prompt_settings(const termios& terminal_settings);
    // The foreground program's.
    [[nodiscard]] static termios program_settings(const termios& terminal_settings);
    // The settings the shell found when the job last stopped or ended, before it did anything.
    [[nodiscard]] const termios& settings_job_left() const { return settings_job_left_; }

  private:
    // Waits until the number of bytes in the terminal's input queue passes the test.
    [[nodiscard]] bool input_queue_becomes(const std::function<bool(std::size_t)>& wanted,
                                           milliseconds timeout) const;
    // Takes in the shell's next report on the job; false if none comes by the deadline.
    bool next_report(std::chrono::steady_clock::time_point deadline);
    void order(char what) const;

    int terminal_ = -1;
    int orders_ = -1;
    int reports_ = -1;
    termios settings_before_{};
    pid_t shell_ = -1;
    pid_t program_ = -1;
    bool stopped_ = false;
    std::size_t stops_ = 0;
    std::optional<int> status_;
    termios settings_job_left_{};
    // Last: the transcripts close their descriptors once the shell has ended.
    std::optional<Transcript> screen_;
    std::optional<Transcript> standard_error_;
    std::optional<Transcript> standard_output_;
};

// Whether the wait status is an exit with this status.
bool exited_with(std::optional<int> status, int exit_status);

// Whether the program ends the closing wait at the key with the exit status, leaving the
// terminal's settings as they were before it started.
testing::AssertionResult ends_at_key(TerminalSession& session, std::string_view key = "q",
                                     int exit_status = 0);
