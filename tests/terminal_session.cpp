#include "terminal_session.hpp"

#include "run_program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the shell tells the test about the job: one write, shorter than a pipe writes at once.
struct Report {
    char event;    // 'p' started, 's' stopped, 'c' continued, 'e' ended
    int status;    // the job's process id when started, its wait status when stopped or ended
    termios found; // the terminal's settings, before the shell did anything about the event
};

// Makes the process group the terminal's foreground job. From the background this raises
// SIGTTOU, which would stop the process; blocked, it lets the change through.
void give_terminal_to(int terminal, pid_t process_group)
{
    sigset_t background_write;
    sigemptyset(&background_write);
    sigaddset(&background_write, SIGTTOU);
    sigprocmask(SIG_BLOCK, &background_write, nullptr);
    tcsetpgrp(terminal, process_group);
    sigprocmask(SIG_UNBLOCK, &background_write, nullptr);
}

// The signals an interactive shell ignores, and gives back to what it starts.
constexpr std::array<int, 6> shell_ignored_signals{SIGINT,  SIGQUIT, SIGTSTP,
                                                   SIGTTIN, SIGTTOU, SIGPIPE};

// The signals as a shell, or a terminal, leaves them to a program it starts.
void give_back_signals()
{
    for (const int signal_number : shell_ignored_signals) {
        std::signal(signal_number, SIG_DFL);
    }
    std::signal(SIGHUP, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A new process group for a program the shell starts.
void start_process_group()
{
    setpgid(0, 0);
    give_back_signals();
}

// The ends of the pipes that the job's standard streams go to, where they do not go to the
// terminal; -1 for those that do.
struct JobStreams {
    std::array<int, 2> input{-1, -1};
    int output = -1;
    int error = -1;
};

void move_to(int fd, int standard_stream)
{
    if (fd >= 0) {
        dup2(fd, standard_stream);
        close(fd);
    }
}

[[noreturn]] void become_program(const std::vector<std::string>& command, const Job& job,
                                 int terminal, const JobStreams& streams)
{
    if (job.window_of_its_own) {
        // The terminal program has opened the terminal for it: it leads the terminal's session.
        login_tty(terminal);
        give_back_signals();
    }
    else {
        start_process_group();
        if (!job.background) {
            give_terminal_to(STDIN_FILENO, getpid());
        }
    }
    for (const int signal_number : job.ignored_signals) {
        std::signal(signal_number, SIG_IGN);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal_number : job.blocked_signals) {
        sigaddset(&blocked, signal_number);
    }
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (job.standard_input_closed) {
        close(STDIN_FILENO);
    }
    if (streams.input[1] >= 0) {
        close(streams.input[1]);
    }
    move_to(streams.input[0], STDIN_FILENO);
    move_to(streams.output, STDOUT_FILENO);
    move_to(streams.error, STDERR_FILENO);
    if (!job.standard_input_file.empty()) {
        move_to(open(job.standard_input_file.c_str(), O_RDONLY), STDIN_FILENO);
    }
    for (const std::string& variable : job.environment) {
        putenv(const_cast<char*>(variable.c_str()));
    }
    if (job.stack_limit_kib != 0) {
        const rlimit stack{job.stack_limit_kib * 1024, job.stack_limit_kib * 1024};
        setrlimit(RLIMIT_STACK, &stack);
    }
    if (job.descriptor_limit != 0) {
        const rlimit descriptors{job.descriptor_limit, job.descriptor_limit};
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    // Nothing of the test's own beyond the standard streams, as a shell starts a program.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    exec_command(command);
}

// The shell: starts the job, carries out the test's orders, reports on the job, and ends once
// the job has ended or the test has gone. Its terminal is its standard input, or, for a window
// of the program's own, one it holds outside the terminal's session.
class StandInShell {
  public:
    // Reports to the test and takes its orders through these pipes; gives the job these for its
    // standard output and error, where they are not -1.
    StandInShell(int terminal, int reports, int orders, int standard_output, int standard_error)
        : terminal_(terminal), reports_(reports), orders_(orders)
    {
        streams_.output = standard_output;
        streams_.error = standard_error;
        tcgetattr(terminal_, &own_settings_);
    }

    [[noreturn]] void run(const std::vector<std::string>& command, const Job& job)
    {
        // A program ended by SIGQUIT or SIGABRT would leave a core file behind.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (const int signal_number : shell_ignored_signals) {
            std::signal(signal_number, SIG_IGN);
        }
        // So that it still reports on the job after a test hangs up the terminal.
        std::signal(SIGHUP, SIG_IGN);
        job_control_ = !job.without_job_control && !job.window_of_its_own;
        puts_back_settings_ = !job.dash_like_shell;
        if (job.stty) {
            job.stty(own_settings_);
            tcsetattr(terminal_, TCSANOW, &own_settings_);
        }
        start_job(command, job);
        for (;;) {
            int status = 0;
            if (waitpid(job_, &status, WNOHANG | WUNTRACED) == job_) {
                if (WIFSTOPPED(status)) {
                    job_stopped(status);
                    continue;
                }
                job_ended(status);
            }
            pollfd order{orders_, POLLIN, 0};
            char what = 0;
            if (poll(&order, 1, 5) == 1) {
                if (read(orders_, &what, 1) != 1) {
                    end();
                }
                obey(what);
            }
        }
    }

  private:
    void start_job(const std::vector<std::string>& command, const Job& job)
    {
        if (job.piped_input && pipe(streams_.input.data()) != 0) {
            _exit(126);
        }
        job_ = fork();
        if (job_ == 0) {
            become_program(command, job, terminal_, streams_);
        }
        if (!job.window_of_its_own) {
            setpgid(job_, job_);
        }
        for (const int fd : {streams_.output, streams_.error, streams_.input[0]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (job.background) {
            // Back at the prompt before the job has its input, and so before it can reach the
            // terminal, as a job usually is slower to get there than the shell's line editor.
            at_prompt();
        }
        else if (job_control_) {
            give_terminal_to(terminal_, job_);
            job_in_foreground_ = true;
        }
        if (job.piped_input) {
            const std::string& input = *job.piped_input;
            if (write(streams_.input[1], input.data(), input.size()) !=
                static_cast<ssize_t>(input.size())) {
                _exit(126);
            }
            close(streams_.input[1]);
        }
        report('p', job_);
    }

    // A job stopped in the foreground gives the shell back the terminal, which it reports as the
    // job left it before it goes back to its prompt.
    void job_stopped(int status)
    {
        const bool was_in_foreground = job_in_foreground_ && job_control_;
        if (was_in_foreground) {
            give_terminal_to(terminal_, getpgrp());
            job_in_foreground_ = false;
        }
        report('s', status);
        if (was_in_foreground) {
            at_prompt();
        }
    }

    [[noreturn]] void job_ended(int status)
    {
        if (job_in_foreground_) {
            give_terminal_to(terminal_, getpgrp());
        }
        report('e', status);
        end();
    }

    void obey(char what)
    {
        switch (what) {
        case 'f': // fg
            leave_prompt();
            give_terminal_to(terminal_, job_);
            job_in_foreground_ = true;
            kill(-job_, SIGCONT);
            report('c', 0);
            break;
        case 'b': // bg
            kill(-job_, SIGCONT);
            report('c', 0);
            break;
        case 'i': // stty intr ^G, at the prompt
            stty([](termios& settings) {
                settings.c_cc[VINTR] = TerminalSession::changed_interrupt_key;
            });
            break;
        case 'x': // stty -ixon, at the prompt
            stty([](termios& settings) { settings.c_iflag &= ~static_cast<tcflag_t>(IXON); });
            break;
        case 'r': // a program of its own in the foreground
            leave_prompt();
            foreground_program_ = fork();
            if (foreground_program_ == 0) {
                start_process_group();
                give_terminal_to(terminal_, getpid());
                const termios own = TerminalSession::program_settings(own_settings_);
                tcsetattr(terminal_, TCSANOW, &own);
                for (;;) {
                    pause();
                }
            }
            setpgid(foreground_program_, foreground_program_);
            give_terminal_to(terminal_, foreground_program_);
            break;
        default:
            break;
        }
    }

    void at_prompt() const
    {
        if (puts_back_settings_) {
            const termios prompt = TerminalSession::prompt_settings(own_settings_);
            tcsetattr(terminal_, TCSANOW, &prompt);
        }
    }

    // As a line editor does once the line is read, before the shell runs it.
    void leave_prompt() const
    {
        if (puts_back_settings_) {
            tcsetattr(terminal_, TCSANOW, &own_settings_);
        }
    }

    // A change made by stty at the prompt: to the settings that the shell puts back, or else to
    // those the terminal has.
    void stty(void (*change)(termios&))
    {
        if (puts_back_settings_) {
            change(own_settings_);
            at_prompt();
            return;
        }
        termios now{};
        tcgetattr(terminal_, &now);
        change(now);
        tcsetattr(terminal_, TCSANOW, &now);
    }

    void report(char event, int status) const
    {
        Report made{event, status, {}};
        tcgetattr(terminal_, &made.found);
        if (write(reports_, &made, sizeof made) != sizeof made) {
            _exit(126);
        }
    }

    [[noreturn]] void end() const
    {
        for (const pid_t process_group : {job_, foreground_program_}) {
            if (process_group > 0 && kill(-process_group, SIGKILL) == 0) {
                waitpid(process_group, nullptr, 0);
            }
        }
        _exit(0);
    }

    int terminal_;
    int reports_;
    int orders_;
    JobStreams streams_;
    termios own_settings_{};
    pid_t job_ = -1;
    bool job_in_foreground_ = false;
    bool job_control_ = true;
    bool puts_back_settings_ = true;
    pid_t foreground_program_ = -1;
};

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

testing::AssertionResult ends_at_key(TerminalSession& session, std::string_view key,
                                     int exit_status)
{
    if (!session.waits_for_key()) {
        return testing::AssertionFailure() << "not waiting for a key";
    }
    session.type(key);
    const std::optional<int> status = session.status_within(10s);
    if (!exited_with(status, exit_status)) {
        return testing::AssertionFailure()
               << "did not exit with status " << exit_status << " at the key: "
               << (status ? "wait status " + std::to_string(*status) : "still running");
    }
    if (!same_settings(session.settings_job_left(), session.settings_before())) {
        return testing::AssertionFailure() << "left the terminal in other settings";
    }
    return testing::AssertionSuccess();
}

TerminalSession::TerminalSession(const std::vector<std::string>& command, const Job& job)
{
    if (command.empty()) {
        throw std::runtime_error("no program to run at the terminal");
    }
    int screen = -1;
    if (openpty(&screen, &terminal_, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    screen_.emplace(screen, "on the screen");
    tcgetattr(terminal_, &settings_before_);
    if (job.stty) {
        job.stty(settings_before_);
    }
    std::array<int, 2> reports{};
    std::array<int, 2> orders{};
    std::array<int, 2> output_pipe{-1, -1};
    std::array<int, 2> error_pipe{-1, -1};
    if (pipe2(reports.data(), O_CLOEXEC) != 0 || pipe2(orders.data(), O_CLOEXEC) != 0 ||
        (job.standard_output_apart && pipe2(output_pipe.data(), O_CLOEXEC) != 0) ||
        (job.standard_error_apart && pipe2(error_pipe.data(), O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    if (job.standard_output_apart) {
        standard_output_.emplace(output_pipe[0], "on standard output");
    }
    if (job.standard_error_apart) {
        standard_error_.emplace(error_pipe[0], "on standard error");
    }
    shell_ = fork();
    if (shell_ == 0) {
        for (const int fd : {screen, reports[0], orders[1], output_pipe[0], error_pipe[0]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        int shell_terminal = terminal_;
        if (!job.window_of_its_own) {
            login_tty(terminal_);
            shell_terminal = STDIN_FILENO;
        }
        StandInShell(shell_terminal, reports[1], orders[0], output_pipe[1], error_pipe[1])
            .run(command, job);
    }
    for (const int fd : {reports[1], orders[0], output_pipe[1], error_pipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    reports_ = reports[0];
    orders_ = orders[1];
    if (!next_report(Clock::now() + 10s) || program_ <= 0) {
        throw std::runtime_error("the program did not start");
    }
}

TerminalSession::~TerminalSession()
{
    if (!status_ && program_ > 0) {
        kill(-program_, SIGKILL);
    }
    close(orders_);
    waitpid(shell_, nullptr, 0);
    close(reports_);
    close(terminal_);
}

Transcript::~Transcript()
{
    close(fd_);
}

testing::AssertionResult Transcript::shows(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const auto found = text_.find(text, seen_); found != std::string::npos) {
            skipped_ = text_.substr(seen_, found - seen_);
            seen_ = found + text.size();
            return testing::AssertionSuccess();
        }
        if (!read_more(deadline)) {
            return testing::AssertionFailure() << name_ << ": " << text_.substr(seen_);
        }
    }
}

std::string Transcript::rest()
{
    while (read_more(Clock::now() + 100ms)) {
    }
    return text_.substr(seen_);
}

bool Transcript::read_more(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return false;
    }
    std::array<char, 4096> chunk{};
    const ssize_t size = read(fd_, chunk.data(), chunk.size());
    if (size <= 0) {
        return false;
    }
    text_.append(chunk.data(), static_cast<std::size_t>(size));
    return true;
}

void TerminalSession::type(std::string_view keys) const
{
    ASSERT_EQ(write(screen_->fd(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool TerminalSession::try_type(std::string_view keys, milliseconds timeout) const
{
    const int fd = screen_->fd();
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const auto deadline = Clock::now() + timeout;
    while (!keys.empty()) {
        const ssize_t written = write(fd, keys.data(), keys.size());
        if (written > 0) {
            keys.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd room{fd, POLLOUT, 0};
        if ((written < 0 && errno != EAGAIN) || left.count() <= 0 ||
            poll(&room, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
    }
    fcntl(fd, F_SETFL, flags);
    return keys.empty();
}

bool TerminalSession::settings_become(const std::function<bool(const termios&)>& wanted,
                                      milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do {
        if (wanted(settings())) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < deadline);
    return false;
}

bool TerminalSession::waits_for_key(milliseconds timeout) const
{
    return settings_become(
        [](const termios& now) { return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0; }, timeout);
}

bool TerminalSession::input_queue_becomes(const std::function<bool(std::size_t)>& wanted,
                                          milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do {
        int queued = 0;
        if (ioctl(terminal_, FIONREAD, &queued) == 0 && wanted(static_cast<std::size_t>(queued))) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    } while (Clock::now() < deadline);
    return false;
}

bool TerminalSession::input_taken(milliseconds timeout) const
{
    return input_queue_becomes([](std::size_t queued) { return queued == 0; }, timeout);
}

bool TerminalSession::input_queued(std::size_t size, milliseconds timeout) const
{
    return input_queue_becomes([size](std::size_t queued) { return queued >= size; }, timeout);
}

std::string TerminalSession::pending_input() const
{
    const termios now = settings();
    termios peek = now;
    peek.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    peek.c_cc[VMIN] = 0;
    peek.c_cc[VTIME] = 0;
    tcsetattr(terminal_, TCSANOW, &peek);
    std::array<char, 256> pending{};
    const ssize_t size = read(terminal_, pending.data(), pending.size());
    tcsetattr(terminal_, TCSANOW, &now);
    return size > 0 ? std::string(pending.data(), static_cast<std::size_t>(size)) : "";
}

std::optional<int> TerminalSession::status_within(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
        if (!next_report(deadline)) {
            return std::nullopt;
        }
    }
    return status_;
}

bool TerminalSession::stopped_within(bool stopped, milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
        if (stopped_ == stopped) {
            return true;
        }
        if (!next_report(deadline)) {
            return false;
        }
    }
    return false;
}

bool TerminalSession::stops_again_within(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    const std::size_t stops_before = stops_;
    while (!status_ && stops_ == stops_before) {
        if (!next_report(deadline)) {
            return false;
        }
    }
    return stops_ != stops_before;
}

namespace {

// The text of one of the job's files in /proc, such as stat.
std::string proc_file(pid_t process, const char* name)
{
    std::string path = "/proc/" + std::to_string(process) + "/" + name;
    std::string text;
    if (std::FILE* const file = std::fopen(path.c_str(), "r")) {
        std::array<char, 4096> chunk{};
        for (std::size_t size = 0; (size = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
            text.append(chunk.data(), size);
        }
        std::fclose(file);
    }
    return text;
}

} // namespace

char TerminalSession::process_state() const
{
    // "PID (NAME) STATE ...", where NAME may hold anything, parentheses too.
    const std::string stat = proc_file(program_, "stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

bool TerminalSession::signal_pending(int signal_number) const
{
    // The pending signals of the thread (SigPnd) and of the process (ShdPnd), as masks in hex.
    const std::string status = proc_file(program_, "status");
    for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
        const std::size_t at = status.find(field);
        if (at == std::string::npos) {
            continue;
        }
        const auto mask = std::stoull(status.substr(at + std::strlen(field)), nullptr, 16);
        if (((mask >> (signal_number - 1)) & 1U) != 0) {
            return true;
        }
    }
    return false;
}

bool TerminalSession::signal_taken(int signal_number, milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do {
        if (!signal_pending(signal_number) && process_state() == 'S') {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    } while (Clock::now() < deadline);
    return false;
}

namespace {

// The system call a process is asleep in, and its arguments, as /proc has them:
// "NUMBER ARGUMENT1 ... ARGUMENT6 STACK PC", or nothing while it runs.
std::vector<unsigned long long> system_call(pid_t process)
{
    std::vector<unsigned long long> call;
    std::istringstream words(proc_file(process, "syscall"));
    for (std::string word; words >> word;) {
        try {
            call.push_back(std::stoull(word, nullptr, 0));
        }
        catch (const std::exception&) {
            return {}; // "running"
        }
    }
    return call;
}

} // namespace

bool TerminalSession::asleep_in(Call call, milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    do {
        const std::vector<unsigned long long> now = system_call(program_);
        const bool in_call = !now.empty() && (call == Call::read ? now[0] == SYS_read
#ifdef SYS_poll
                                                                 : now[0] == SYS_poll);
#else
                                                                 : now[0] == SYS_ppoll);
#endif
        if (in_call && process_state() == 'S') {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    } while (Clock::now() < deadline);
    return false;
}

std::optional<int> TerminalSession::poll_timeout() const
{
#ifdef SYS_poll
    const std::vector<unsigned long long> now = system_call(program_);
    if (now.size() > 3 && now[0] == SYS_poll) {
        return static_cast<int>(now[3]);
    }
#endif
    return std::nullopt;
}

std::optional<std::chrono::nanoseconds> TerminalSession::processor_time() const
{
    return ::processor_time(program_);
}

void TerminalSession::send_signal(int signal_number) const
{
    kill(program_, signal_number);
}

void TerminalSession::resize() const
{
    winsize size{};
    ioctl(terminal_, TIOCGWINSZ, &size);
    size.ws_row = static_cast<unsigned short>(size.ws_row + 10);
    size.ws_col = static_cast<unsigned short>(size.ws_col + 10);
    ioctl(screen_->fd(), TIOCSWINSZ, &size);
}

void TerminalSession::hang_up()
{
    screen_.reset();
}

void TerminalSession::kill_job(int signal_number) const
{
    kill(-program_, signal_number);
    kill(-program_, SIGCONT);
}

void TerminalSession::bring_to_foreground()
{
    order('f');
}

void TerminalSession::continue_in_background()
{
    order('b');
}

void TerminalSession::change_interrupt_key_at_prompt()
{
    order('i');
}

void TerminalSession::turn_off_flow_control_at_prompt()
{
    order('x');
}

bool TerminalSession::runs_foreground_program()
{
    order('r');
    const termios expected = program_settings(settings_before_);
    return settings_become([&](const termios& now) { return same_settings(now, expected); });
}

termios TerminalSession::settings() const
{
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
}

termios TerminalSession::prompt_settings(const termios& terminal_settings)
{
    termios prompt = terminal_settings;
    prompt.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    prompt.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    prompt.c_cc[VMIN] = 1;
    prompt.c_cc[VTIME] = 0;
    return prompt;
}

termios TerminalSession::program_settings(const termios& terminal_settings)
{
    termios raw = terminal_settings;
    cfmakeraw(&raw);
    return raw;
}

void TerminalSession::order(char what) const
{
    ASSERT_EQ(write(orders_, &what, 1), 1);
}

bool TerminalSession::next_report(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{reports_, POLLIN, 0};
    Report report{};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
        read(reports_, &report, sizeof report) != sizeof report) {
        return false;
    }
    switch (report.event) {
    case 'p':
        program_ = report.status;
        break;
    case 's':
        stopped_ = true;
        ++stops_;
        settings_job_left_ = report.found;
        break;
    case 'c':
        stopped_ = false;
        break;
    case 'e':
        stopped_ = false;
        status_ = report.status;
        settings_job_left_ = report.found;
        break;
    default:
        return false;
    }
    return true;
}
