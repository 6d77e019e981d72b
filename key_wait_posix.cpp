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

// Read by the signal handlers: only set while signals are blocked.
int terminal = -1;
termios settings_before{};
termios settings_for_wait{};
volatile std::sig_atomic_t terminal_changed = 0;
// The handler for the stop signal, installed again each time the process is continued.
struct sigaction stop_handling {};

// Puts the terminal's settings back. From a background process group, changing them raises
// SIGTTOU, which would stop the process again before it could end; blocked, it lets the change
// through. Only async-signal-safe calls, for the handlers.
void restore_terminal() noexcept
{
    if (terminal_changed == 0) {
        return;
    }
    sigset_t background_write;
    sigemptyset(&background_write);
    sigaddset(&background_write, SIGTTOU);
    sigset_t mask_before;
    sigprocmask(SIG_BLOCK, &background_write, &mask_before);
    tcsetattr(terminal, TCSANOW, &settings_before);
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);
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
    // the exit status still tells which signal it was, and a core is dumped where it would be.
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

// What the wait does about a signal: every signal whose default action ends the process, with a
// core dump or without, ends it after the terminal is put back; the stop signal from the keyboard
// or another process stops it likewise, and the wait goes on once it is continued. The others keep
// their default: they cannot be caught (SIGKILL, SIGSTOP), are ignored (SIGCHLD, SIGURG,
// SIGWINCH), continue (SIGCONT), or stop a background process that uses the terminal (SIGTTIN,
// SIGTTOU), as job control has it.
enum class Handling : unsigned char { keep_default, end, stop };

Handling handling(int signal_number) noexcept
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTTIN:
    case SIGTTOU:
        return Handling::keep_default;
    case SIGTSTP:
        return Handling::stop;
    default:
        // The rest, real-time signals included, end the process by default.
        return Handling::end;
    }
}

#ifdef NSIG
constexpr int signal_limit = NSIG;
#else
constexpr int signal_limit = 65;
#endif

struct Dispositions {
    sigset_t handled; // the signals given a handler
    std::array<struct sigaction, signal_limit> before;
};

// Installs the handlers, except for signals the program was started with ignored, which stay so.
// A handler runs with every signal blocked, so that no other one breaks into it.
void take_over_signals(Dispositions& dispositions)
{
    sigemptyset(&dispositions.handled);
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        const Handling wanted = handling(signal_number);
        struct sigaction& old = dispositions.before.at(static_cast<std::size_t>(signal_number));
        // Fails for numbers that are no signal, and for those the C library keeps for itself.
        if (wanted == Handling::keep_default || sigaction(signal_number, nullptr, &old) != 0 ||
            old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = wanted == Handling::stop ? stop_after_restoring : end_after_restoring;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(signal_number, &action, nullptr) != 0) {
            continue;
        }
        sigaddset(&dispositions.handled, signal_number);
        if (wanted == Handling::stop) {
            stop_handling = action;
        }
    }
}

void give_back_signals(const Dispositions& dispositions)
{
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        if (sigismember(&dispositions.handled, signal_number) == 1) {
            sigaction(signal_number,
                      &dispositions.before.at(static_cast<std::size_t>(signal_number)), nullptr);
        }
    }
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

    // Static: a table for every signal is too large for the small stack the program runs on.
    static Dispositions dispositions;
    sigset_t all;
    sigfillset(&all);
    sigset_t unblocked;
    sigprocmask(SIG_BLOCK, &all, &unblocked);
    terminal = fd;
    settings_before = before;
    settings_for_wait = for_wait;
    terminal_changed = 1;
    take_over_signals(dispositions);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);

    // TCSAFLUSH also discards the keys typed before now, so that only a fresh key ends the wait.
    // From the background this stops the process (SIGTTOU), as job control would have it, until
    // it is brought to the foreground.
    if (tcsetattr(fd, TCSAFLUSH, &for_wait) == 0) {
        read_one_key(fd);
        tcflush(fd, TCIFLUSH);
    }

    sigprocmask(SIG_BLOCK, &all, nullptr);
    restore_terminal();
    terminal_changed = 0;
    give_back_signals(dispositions);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    ::close(fd);
}
