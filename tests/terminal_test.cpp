// The program at a real terminal: a pseudo-terminal, driven the way a user types at it.
//
//   terminal_test -- PROGRAM

#include "run_program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string program_path;

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// How the program is started at the terminal.
struct Job {
    // As with `srednia < grades.txt > /dev/null &`: a background job, with this as its standard
    // input and standard output going nowhere.
    bool background = false;
    std::string standard_input = {};
    // As after `ulimit -s`, in KiB; 0 for the test's own limit.
    rlim_t stack_limit_kib = 0;
};

// The program running at a new terminal of its own, with the test at the keyboard and screen.
//
// As under a job-control shell, the program runs as a job of the terminal's session, in a process
// group of its own: a small stand-in for the shell leads the session, waits for the program and
// ends as it ended. A background job can be brought to the foreground, as with `fg`.
class TerminalSession {
  public:
    explicit TerminalSession(Job job = {}) : job_(std::move(job))
    {
        if (program_path.empty()) {
            throw std::runtime_error("usage: terminal_test -- PROGRAM");
        }
        if (openpty(&screen_, &terminal_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        tcgetattr(terminal_, &settings_before_);
        std::array<int, 2> program_pid_pipe{};
        std::array<int, 2> command_pipe{};
        if (pipe(program_pid_pipe.data()) != 0 || pipe(command_pipe.data()) != 0) {
            throw std::runtime_error("pipe failed");
        }
        shell_ = fork();
        if (shell_ == 0) {
            close(screen_);
            close(program_pid_pipe[0]);
            close(command_pipe[1]);
            login_tty(terminal_);
            run_as_shell(job_, program_pid_pipe[1], command_pipe[0]);
        }
        close(program_pid_pipe[1]);
        close(command_pipe[0]);
        command_ = command_pipe[1];
        if (read(program_pid_pipe[0], &program_, sizeof program_) != sizeof program_) {
            throw std::runtime_error("the program did not start");
        }
        close(program_pid_pipe[0]);
    }

    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    ~TerminalSession()
    {
        if (!ended_) {
            kill(program_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        close(screen_);
        close(terminal_);
        close(command_);
    }

    void type(std::string_view keys) const
    {
        ASSERT_EQ(write(screen_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits until the text appears on the screen after what was seen before; false on timeout.
    bool shows(std::string_view text, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (const auto found = screen_text_.find(text, seen_); found != std::string::npos) {
                seen_ = found + text.size();
                return true;
            }
            if (!read_screen(deadline)) {
                return false;
            }
        }
    }

    // The screen's text not yet matched by shows().
    std::string rest_of_screen()
    {
        while (read_screen(Clock::now() + 100ms)) {
        }
        return screen_text_.substr(seen_);
    }

    // Waits until the program has the terminal in its key-reading mode: no line editing, no echo.
    bool waits_for_key(std::chrono::milliseconds timeout = 10s) const
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            const termios now = settings();
            if ((now.c_lflag & (ICANON | ECHO)) == 0) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // The wait status once the program has ended; nothing if it has not by then.
    std::optional<int> status_within(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        do {
            int status = 0;
            if (waitpid(shell_, &status, WNOHANG) == shell_) {
                ended_ = true;
                return status;
            }
            std::this_thread::sleep_for(5ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    // Whether the program is stopped (or not, as asked) within the timeout.
    bool stopped_within(bool stopped, std::chrono::milliseconds timeout = 10s) const
    {
        const auto deadline = Clock::now() + timeout;
        do {
            std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
            std::string pid;
            std::string name;
            std::string state;
            stat >> pid >> name >> state;
            if ((state == "T") == stopped) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        } while (Clock::now() < deadline);
        return false;
    }

    void send_signal(int signal_number) const { kill(program_, signal_number); }

    // As bash's `kill -SIGNAL %1` does to a stopped job: the signal, then SIGCONT so that the job
    // can act on it.
    void kill_job(int signal_number) const
    {
        kill(-program_, signal_number);
        kill(-program_, SIGCONT);
    }

    // As `fg`: the shell gives the job the terminal and continues it.
    void bring_to_foreground() const { ASSERT_EQ(write(command_, "f", 1), 1); }

    termios settings() const
    {
        termios now{};
        tcgetattr(terminal_, &now);
        return now;
    }

    const termios& settings_before() const { return settings_before_; }

    // Waits until the program has read everything typed so far.
    bool input_taken(std::chrono::milliseconds timeout = 10s) const
    {
        const auto deadline = Clock::now() + timeout;
        do {
            int queued = 0;
            if (ioctl(terminal_, FIONREAD, &queued) == 0 && queued == 0) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        } while (Clock::now() < deadline);
        return false;
    }

    // What is still in the terminal's input queue, for whatever reads the terminal next.
    std::string pending_input() const
    {
        termios peek = settings();
        peek.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        peek.c_cc[VMIN] = 0;
        peek.c_cc[VTIME] = 0;
        tcsetattr(terminal_, TCSANOW, &peek);
        std::array<char, 256> pending{};
        const ssize_t size = read(terminal_, pending.data(), pending.size());
        tcsetattr(terminal_, TCSANOW, &settings_before_);
        return size > 0 ? std::string(pending.data(), static_cast<std::size_t>(size)) : "";
    }

  private:
    // Starts the program as a job of the terminal's session, and ends as the program ends.
    [[noreturn]] static void run_as_shell(const Job& job, int program_pid_pipe, int command_pipe)
    {
        // A program ended by SIGQUIT or SIGABRT would leave a core file behind.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        std::array<int, 2> input{};
        if (job.background && pipe(input.data()) != 0) {
            _exit(126);
        }
        const pid_t program = fork();
        if (program == 0) {
            setpgid(0, 0);
            if (job.background) {
                close(input[1]);
                dup2(input[0], STDIN_FILENO);
                close(input[0]);
                const int nowhere = open("/dev/null", O_WRONLY);
                dup2(nowhere, STDOUT_FILENO);
                close(nowhere);
            }
            else {
                give_terminal_to(getpid());
            }
            if (job.stack_limit_kib != 0) {
                const rlimit stack{job.stack_limit_kib * 1024, job.stack_limit_kib * 1024};
                setrlimit(RLIMIT_STACK, &stack);
            }
            execl(program_path.c_str(), program_path.c_str(), nullptr);
            std::perror(program_path.c_str());
            _exit(127);
        }
        setpgid(program, program);
        if (job.background) {
            close(input[0]);
            if (write(input[1], job.standard_input.data(), job.standard_input.size()) !=
                static_cast<ssize_t>(job.standard_input.size())) {
                _exit(126);
            }
            close(input[1]);
        }
        if (write(program_pid_pipe, &program, sizeof program) != sizeof program) {
            _exit(126);
        }
        close(program_pid_pipe);
        int status = 0;
        for (;;) {
            const pid_t ended = waitpid(program, &status, WNOHANG);
            if (ended == program) {
                break;
            }
            pollfd command{command_pipe, POLLIN, 0};
            if (poll(&command, 1, 5) == 1) {
                char order = 0;
                if (read(command_pipe, &order, 1) == 1 && order == 'f') {
                    give_terminal_to(program);
                    kill(-program, SIGCONT);
                }
            }
        }
        if (WIFSIGNALED(status)) {
            signal(WTERMSIG(status), SIG_DFL);
            kill(getpid(), WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }

    // Makes the process group the terminal's foreground job.
    static void give_terminal_to(pid_t process_group)
    {
        sigset_t background_write;
        sigemptyset(&background_write);
        sigaddset(&background_write, SIGTTOU);
        sigprocmask(SIG_BLOCK, &background_write, nullptr);
        tcsetpgrp(STDIN_FILENO, process_group);
        sigprocmask(SIG_UNBLOCK, &background_write, nullptr);
    }

    bool read_screen(Clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd readable{screen_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        std::array<char, 4096> chunk{};
        const ssize_t size = read(screen_, chunk.data(), chunk.size());
        if (size <= 0) {
            return false;
        }
        screen_text_.append(chunk.data(), static_cast<std::size_t>(size));
        return true;
    }

    Job job_;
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

constexpr auto still_waiting = 300ms;

bool exited_with(std::optional<int> status, int exit_status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status;
}

TEST(Terminal, ShowsEachPromptBeforeWaitingAndWaitsForAKeyAfterTheResult)
{
    TerminalSession session;
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    EXPECT_FALSE(session.status_within(still_waiting));
    session.type("2\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1: "));
    session.type("4\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 2: "));
    session.type("5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 4.5\r\n"));

    EXPECT_FALSE(session.status_within(still_waiting)) << "ended without waiting for a key";
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed, or something followed it";
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

TEST(Terminal, KeysTypedAheadDoNotEndTheWait)
{
    TerminalSession session;
    // All typed before the program reads anything: the rest is still pending when the wait begins.
    session.type("1 5\rabc\rdef");
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\n"));
    EXPECT_FALSE(session.status_within(still_waiting)) << "type-ahead ended the wait";
    ASSERT_TRUE(session.waits_for_key());
    session.type("x");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
}

TEST(Terminal, AsksAgainForABadGrade)
{
    TerminalSession session;
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    session.type("1\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1: "));
    session.type("4,5\r");
    ASSERT_TRUE(session.shows(
        "4,5\r\nNiepoprawna ocena, podaj liczbe, np. 4.5\r\nPodaj ocene z kolei 1: "));
    session.type("4.5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 4.5\r\n"));
    ASSERT_TRUE(session.waits_for_key());
    session.type(" ");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
}

TEST(Terminal, WaitsForAKeyAfterTheEndOfInput)
{
    TerminalSession session;
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    session.type("\x04"); // Ctrl-D: the end of input
    ASSERT_TRUE(session.shows("Brak danych wejsciowych, nie mozna obliczyc sredniej.\r\n"));
    ASSERT_TRUE(session.waits_for_key());
    EXPECT_FALSE(session.status_within(still_waiting));
    session.type("x");
    EXPECT_TRUE(exited_with(session.status_within(10s), 1));
}

struct WaitEnding {
    std::string name;
    std::string keys;             // typed during the wait, or
    int signal_number = 0;        // sent during the wait
    std::string rest_of_key = {}; // the rest of a key's bytes, arriving a moment later
};

void PrintTo(const WaitEnding& ending, std::ostream* out)
{
    *out << ending.name;
}

class TerminalAfterWait : public testing::TestWithParam<WaitEnding> {};

TEST_P(TerminalAfterWait, IsLeftAsItWas)
{
    const WaitEnding& ending = GetParam();
    TerminalSession session;
    session.type("1 5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\n"));
    ASSERT_TRUE(session.waits_for_key());

    if (ending.signal_number == 0) {
        session.type(ending.keys);
        if (!ending.rest_of_key.empty()) {
            ASSERT_TRUE(session.input_taken());
            session.type(ending.rest_of_key);
        }
        EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    }
    else {
        session.send_signal(ending.signal_number);
        const auto status = session.status_within(10s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.signal_number)
            << "the signal's own ending was lost";
    }
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
    EXPECT_EQ(session.pending_input(), "") << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, TerminalAfterWait,
    testing::Values(WaitEnding{"plain_key", "q"}, WaitEnding{"enter", "\r"},
                    WaitEnding{"ctrl_c", "\x03"}, WaitEnding{"ctrl_backslash", "\x1c"},
                    WaitEnding{"ctrl_z", "\x1a"}, WaitEnding{"ctrl_s", "\x13"},
                    WaitEnding{"arrow_up", "\x1b[A"}, WaitEnding{"function_key_f5", "\x1b[15~"},
                    WaitEnding{"arrow_up_in_two_pieces", "\x1b", 0, "[A"},
                    WaitEnding{"sigterm", "", SIGTERM}, WaitEnding{"sighup", "", SIGHUP},
                    WaitEnding{"sigint", "", SIGINT}, WaitEnding{"sigquit", "", SIGQUIT},
                    // Every other signal that ends the process, with a core dump or without.
                    WaitEnding{"sigusr1", "", SIGUSR1}, WaitEnding{"sigusr2", "", SIGUSR2},
                    WaitEnding{"sigalrm", "", SIGALRM}, WaitEnding{"sigabrt", "", SIGABRT},
                    WaitEnding{"sigsegv", "", SIGSEGV}, WaitEnding{"sigxcpu", "", SIGXCPU},
                    WaitEnding{"realtime_signal", "", SIGRTMIN + 1}),
    [](const testing::TestParamInfo<WaitEnding>& row) { return row.param.name; });

struct DialogueEnding {
    std::string name;
    int signal_number;
    std::string keys = {}; // typed at the prompt to send the signal, or else it is sent directly
};

void PrintTo(const DialogueEnding& ending, std::ostream* out)
{
    *out << ending.name;
}

class TerminalAfterSignalInDialogue : public testing::TestWithParam<DialogueEnding> {};

TEST_P(TerminalAfterSignalInDialogue, IsLeftAsItWas)
{
    const DialogueEnding& ending = GetParam();
    TerminalSession session;
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    session.type("2\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1: "));
    if (ending.keys.empty()) {
        session.send_signal(ending.signal_number);
    }
    else {
        session.type(ending.keys);
    }
    const auto status = session.status_within(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.signal_number);
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Srednia, TerminalAfterSignalInDialogue,
                         testing::Values(DialogueEnding{"sigterm", SIGTERM},
                                         DialogueEnding{"sighup", SIGHUP},
                                         DialogueEnding{"ctrl_c_typed", SIGINT, "\x03"},
                                         DialogueEnding{"ctrl_backslash_typed", SIGQUIT, "\x1c"}),
                         [](const testing::TestParamInfo<DialogueEnding>& row) {
                             return row.param.name;
                         });

TEST(Terminal, StoppingDuringTheWaitRestoresTheTerminalUntilContinued)
{
    TerminalSession session;
    session.type("1 5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\n"));
    ASSERT_TRUE(session.waits_for_key());

    session.send_signal(SIGTSTP);
    ASSERT_TRUE(session.stopped_within(true));
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));

    session.send_signal(SIGCONT);
    ASSERT_TRUE(session.stopped_within(false));
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

// `srednia < grades.txt > /dev/null &` at an interactive shell: the job stops at the closing wait,
// where it would change the terminal's settings from the background.
const Job background_run{.background = true, .standard_input = "1 5\n"};

class StoppedBackgroundRun : public testing::TestWithParam<int> {};

TEST_P(StoppedBackgroundRun, EndsWhenKilled)
{
    TerminalSession session(background_run);
    ASSERT_TRUE(session.stopped_within(true)) << "the background run did not stop at the wait";
    session.kill_job(GetParam());
    const auto status = session.status_within(10s);
    ASSERT_TRUE(status) << "still stopped after the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam());
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Srednia, StoppedBackgroundRun,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(sigabbrev_np(row.param));
                         });

TEST(Terminal, BackgroundRunWaitsForAKeyOnceInTheForeground)
{
    TerminalSession session(background_run);
    ASSERT_TRUE(session.stopped_within(true));
    session.bring_to_foreground();
    ASSERT_TRUE(session.stopped_within(false));
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

TEST(Terminal, RunsOnAStackOf64KiB)
{
    TerminalSession session(Job{.stack_limit_kib = 64});
    session.type("3 5 4 4\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 3: Twoja srednia to: 4.33333\r\n"));
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const auto command = command_after_double_dash(argc, argv); command.size() == 1) {
        program_path = command.front();
    }
    return RUN_ALL_TESTS();
}
