// The closing wait on POSIX systems, reading the controlling terminal in raw mode.
//
// The terminal's settings are put back exactly as they were however the wait ends: after the key,
// or when a signal ends or stops the process during the wait.

#include "key_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

// Signals that end the process by default and that another process, or a hung-up terminal, may
// send during the wait.
constexpr std::array ending_signals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Read by the signal handlers: only set while signals are blocked.
int terminal = -1;
termios settings_before{};
termios settings_for_wait{};
volatile std::sig_atomic_t terminal_changed = 0;
// The handler for the stop signal, installed again each time the process is continued.
struct sigaction stop_handling {};

void restore_terminal() noexcept
{
    if (terminal_changed != 0) {
        tcsetattr(terminal, TCSANOW, &settings_before);
    }
}

void set_disposition(int signal_number, void (*handler)(int)) noexcept
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigaction(signal_number, &action, nullptr);
}

extern "C" void end_after_restoring(int signal_number)
{
    restore_terminal();
    // Ends the process with the signal's own default action once this handler returns, so that
    // the exit status still tells which signal it was.
    set_disposition(signal_number, SIG_DFL);
    std::raise(signal_number);
}

extern "C" void stop_after_restoring(int signal_number)
{
    const int saved_errno = errno;
    restore_terminal();
    set_disposition(signal_number, SIG_DFL);
    std::raise(signal_number);
    // The signal is blocked while its handler runs; unblocking it stops the process here, with
    // the signal's default action. It carries on from here when it is continued.
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, signal_number);
    sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
    sigaction(signal_number, &stop_handling, nullptr);
    if (terminal_changed != 0) {
        tcsetattr(terminal, TCSANOW, &settings_for_wait);
    }
    errno = saved_errno;
}

struct Disposition {
    int signal_number;
    struct sigaction action;
};

constexpr std::size_t handled_signal_count = ending_signals.size() + 1;

// Installs the handlers, except for signals the program was started with ignored, which stay so.
std::array<Disposition, handled_signal_count> take_over_signals(const sigset_t& handled)
{
    std::array<Disposition, handled_signal_count> before{};
    for (std::size_t i = 0; i < handled_signal_count; ++i) {
        const bool stop = i == ending_signals.size();
        Disposition& old = before.at(i);
        old.signal_number = stop ? SIGTSTP : ending_signals.at(i);
        sigaction(old.signal_number, nullptr, &old.action);
        if (old.action.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = stop ? stop_after_restoring : end_after_restoring;
        action.sa_mask = handled;
        action.sa_flags = SA_RESTART;
        sigaction(old.signal_number, &action, nullptr);
        if (stop) {
            stop_handling = action;
        }
    }
    return before;
}

void read_one_key(int fd)
{
    // A key such as an arrow sends several bytes: take all that has come.
    std::array<char, 64> key{};
    ssize_t size = 0;
    do {
        size = ::read(fd, key.data(), key.size());
    } while (size < 0 && errno == EINTR);
    if (size == 1 && key[0] == '\x1b') {
        // The rest of an escape sequence may trail the escape by a moment (over a slow link); let
        // it arrive, so that the flush that follows leaves none of it for the shell.
        pollfd more{fd, POLLIN, 0};
        poll(&more, 1, 100);
    }
}

} // namespace

void wait_for_key()
{
    // Fails with ENXIO when the process has no controlling terminal (cron, CI, setsid).
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    termios before{};
    if (tcgetattr(fd, &before) != 0) {
        ::close(fd);
        return;
    }
    termios for_wait = before;
    for_wait.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    // Ctrl-S and Ctrl-Q are keys here too, not flow control.
    for_wait.c_iflag &= ~static_cast<tcflag_t>(IXON);
    for_wait.c_cc[VMIN] = 1;
    for_wait.c_cc[VTIME] = 0;

    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal_number : ending_signals) {
        sigaddset(&handled, signal_number);
    }
    sigaddset(&handled, SIGTSTP);
    sigset_t unblocked;
    sigprocmask(SIG_BLOCK, &handled, &unblocked);
    terminal = fd;
    settings_before = before;
    settings_for_wait = for_wait;
    terminal_changed = 1;
    const auto dispositions_before = take_over_signals(handled);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);

    // TCSAFLUSH also discards the keys typed before now, so that only a fresh key ends the wait.
    if (tcsetattr(fd, TCSAFLUSH, &for_wait) == 0) {
        read_one_key(fd);
        tcflush(fd, TCIFLUSH);
    }

    sigprocmask(SIG_BLOCK, &handled, nullptr);
    restore_terminal();
    terminal_changed = 0;
    for (const Disposition& old : dispositions_before) {
        sigaction(old.signal_number, &old.action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    ::close(fd);
}
