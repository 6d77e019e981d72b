#include "terminal_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Makes the process group the terminal's foreground job.
void give_terminal_to(pid_t process_group)
{
    sigset_t background_write;
    sigemptyset(&background_write);
    sigaddset(&background_write, SIGTTOU);
    sigprocmask(SIG_BLOCK, &background_write, nullptr);
    tcsetpgrp(STDIN_FILENO, process_group);
    sigprocmask(SIG_UNBLOCK, &background_write, nullptr);
}

[[noreturn]] void become_program(const std::vector<std::string>& command, const Job& job,
                                 const std::array<int, 2>& input)
{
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
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
}

// Starts the program as a job of the terminal's session, and ends as the program ends.
[[noreturn]] void run_as_shell(const std::vector<std::string>& command, const Job& job,
                               int program_pid_pipe, int command_pipe)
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
        become_program(command, job, input);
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
    while (waitpid(program, &status, WNOHANG) != program) {
        pollfd order{command_pipe, POLLIN, 0};
        char what = 0;
        if (poll(&order, 1, 5) == 1 && read(command_pipe, &what, 1) == 1 && what == 'f') {
            give_terminal_to(program);
            kill(-program, SIGCONT);
        }
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

} // namespace

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

bool exited_with(std::optional<int> status, int exit_status)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status;
}

TerminalSession::TerminalSession(const std::vector<std::string>& command, const Job& job)
{
    if (command.empty()) {
        throw std::runtime_error("no program to run at the terminal");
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
        run_as_shell(command, job, program_pid_pipe[1], command_pipe[0]);
    }
    close(program_pid_pipe[1]);
    close(command_pipe[0]);
    command_ = command_pipe[1];
    if (read(program_pid_pipe[0], &program_, sizeof program_) != sizeof program_) {
        throw std::runtime_error("the program did not start");
    }
    close(program_pid_pipe[0]);
}

TerminalSession::~TerminalSession()
{
    if (!ended_) {
        kill(-program_, SIGKILL);
        waitpid(shell_, nullptr, 0);
    }
    close(screen_);
    close(terminal_);
    close(command_);
}

void TerminalSession::type(std::string_view keys) const
{
    ASSERT_EQ(write(screen_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

testing::AssertionResult TerminalSession::shows(std::string_view text, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const auto found = screen_text_.find(text, seen_); found != std::string::npos) {
            seen_ = found + text.size();
            return testing::AssertionSuccess();
        }
        if (!read_screen(deadline)) {
            return testing::AssertionFailure() << "on the screen: " << screen_text_.substr(seen_);
        }
    }
}

std::string TerminalSession::rest_of_screen()
{
    while (read_screen(Clock::now() + 100ms)) {
    }
    return screen_text_.substr(seen_);
}

bool TerminalSession::waits_for_key(milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if ((settings().c_lflag & (ICANON | ECHO)) == 0) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

bool TerminalSession::input_taken(milliseconds timeout) const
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

std::string TerminalSession::pending_input() const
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

std::optional<int> TerminalSession::status_within(milliseconds timeout)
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

bool TerminalSession::stopped_within(bool stopped, milliseconds timeout) const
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

void TerminalSession::send_signal(int signal_number) const
{
    kill(program_, signal_number);
}

void TerminalSession::kill_job(int signal_number) const
{
    kill(-program_, signal_number);
    kill(-program_, SIGCONT);
}

void TerminalSession::bring_to_foreground() const
{
    ASSERT_EQ(write(command_, "f", 1), 1);
}

termios TerminalSession::settings() const
{
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
}

bool TerminalSession::read_screen(Clock::time_point deadline)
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
