// The closing wait on POSIX systems, reading the controlling terminal in raw mode.
//
// It keeps to job control: it reads and changes the terminal's settings only while its process
// group is the terminal's foreground group. Started in the background, its read of the terminal
// stops it (SIGTTIN) until the shell brings it to the foreground; only there does it save the
// settings it finds and apply its own. Continued in the foreground after any stop, it applies its
// own again; continued in the background, it leaves the terminal alone. It puts back only what it
// changed, and only from the foreground: after the key, and when a signal ends or stops the
// process during the wait.

#include "key_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

// Shared with the signal handlers: changed only while the handled signals are blocked.
int terminal = -1;
termios settings_before{};   // as the wait found them, to be put back
termios settings_for_wait{}; // the wait's own
// Set once the terminal is in the wait's settings, which this program put there; cleared once it
// has put back settings_before.
volatile std::sig_atomic_t settings_changed = 0;
// The handler for the stop signal, installed again each time the process is continued.
struct sigaction stop_handling {};

// Every signal but SIGTTIN and SIGTTOU: while SIGTTOU is blocked, a process in the background may
// change the terminal's settings, and the two stop it instead, as job control has it, until it
// is in the foreground.
sigset_t handled_signals() noexcept
{
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGTTIN);
    sigdelset(&signals, SIGTTOU);
    return signals;
}

bool in_foreground() noexcept
{
    return tcgetpgrp(terminal) == getpgrp();
}

// Keys one at a time, unechoed, Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q among them.
termios settings_for_wait_from(termios settings) noexcept
{
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

bool same_settings(const termios& a, const termios& b) noexcept
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// In the foreground, puts the terminal in the wait's settings, saving those it finds unless they
// are still the wait's own (after SIGSTOP, which cannot be caught to put them back). TCSAFLUSH
// also discards the keys typed before now, so that only a fresh key ends the wait. Where the
// terminal is in the wait's settings already, it is left alone: once continued after SIGTSTP,
// both the stop's handler and SIGCONT's take the terminal, and a second flush would discard a key
// typed after the first. Only async-signal-safe calls, here and below, for the handlers.
void take_terminal() noexcept
{
    if (!in_foreground()) {
        return;
    }
    termios found{};
    if (tcgetattr(terminal, &found) != 0) {
        return;
    }
    if (settings_changed == 0) {
        settings_before = found;
        settings_for_wait = settings_for_wait_from(found);
    }
    else if (same_settings(found, settings_for_wait)) {
        return;
    }
    if (tcsetattr(terminal, TCSAFLUSH, &settings_for_wait) == 0) {
        settings_changed = 1;
    }
}

// Puts back the settings the wait found, if it changed them and is in the foreground. In the
// background the terminal is another program's, whose settings are its own.
void give_back_terminal() noexcept
{
    if (settings_changed != 0 && in_foreground()) {
        tcsetattr(terminal, TCSANOW, &settings_before);
        settings_changed = 0;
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
    give_back_terminal();
    // Ends the process with the signal's own default action once this handler returns, so that
    // the exit status still tells which signal it was, and a core is dumped where it would be.
    set_disposition(signal_number, SIG_DFL);
    std::raise(signal_number);
}

extern "C" void stop_after_restoring(int signal_number)
{
    const int saved_errno = errno;
    give_back_terminal();
    set_disposition(signal_number, SIG_DFL);
    std::raise(signal_number);
    // The signal is blocked while its handler runs; unblocking it stops the process here, with
    // the signal's default action. It carries on from here when it is continued.
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, signal_number);
    sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
    sigaction(signal_number, &stop_handling, nullptr);
    take_terminal();
    errno = saved_errno;
}

extern "C" void take_terminal_when_continued(int /*signal_number*/)
{
    const int saved_errno = errno;
    take_terminal();
    errno = saved_errno;
}

// What the wait does about a signal: every signal whose default action ends the process, with a
// core dump or without, ends it after the terminal is put back; the stop signal from the keyboard
// or another process stops it likewise, and the wait goes on once it is continued; SIGCONT, after
// any stop, applies the wait's settings again in the foreground. The others keep their default:
// they cannot be caught (SIGKILL, SIGSTOP), are ignored (SIGCHLD, SIGURG, SIGWINCH), or stop a
// background process that uses the terminal (SIGTTIN, SIGTTOU), as job control has it.
enum class Handling : unsigned char { keep_default, end, stop, resume };

Handling handling(int signal_number) noexcept
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGTTIN:
    case SIGTTOU:
        return Handling::keep_default;
    case SIGTSTP:
        return Handling::stop;
    case SIGCONT:
        return Handling::resume;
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

void (*handler_for(Handling wanted))(int)
{
    switch (wanted) {
    case Handling::stop:
        return stop_after_restoring;
    case Handling::resume:
        return take_terminal_when_continued;
    default:
        return end_after_restoring;
    }
}

// Installs the handlers, except for signals the program was started with ignored, which stay so.
// SIGCONT is the exception: ignored or not, it continues the process. A handler runs with the
// handled signals blocked, so that no other one breaks into it.
void take_over_signals(Dispositions& dispositions)
{
    sigemptyset(&dispositions.handled);
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        const Handling wanted = handling(signal_number);
        struct sigaction& old = dispositions.before.at(static_cast<std::size_t>(signal_number));
        // Fails for numbers that are no signal, and for those the C library keeps for itself.
        if (wanted == Handling::keep_default || sigaction(signal_number, nullptr, &old) != 0 ||
            (old.sa_handler == SIG_IGN && wanted != Handling::resume)) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = handler_for(wanted);
        action.sa_mask = handled_signals();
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

// Reads one key. From the background the read stops the process (SIGTTIN) until it is in the
// foreground, where it goes on in the wait's settings; where nothing can bring it there (SIGTTIN
// ignored or blocked, or a shell that has gone), it fails, and there is no wait.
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

    // Static: a table for every signal is too large for the small stack the program runs on.
    static Dispositions dispositions;
    const sigset_t handled = handled_signals();
    sigset_t mask_before;
    sigprocmask(SIG_BLOCK, &handled, &mask_before);
    terminal = fd;
    take_over_signals(dispositions);
    take_terminal();
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);

    read_one_key(fd);

    sigprocmask(SIG_BLOCK, &handled, nullptr);
    if (settings_changed != 0 && in_foreground()) {
        // No part of the key is left for the shell.
        tcflush(fd, TCIFLUSH);
    }
    give_back_terminal();
    settings_changed = 0;
    give_back_signals(dispositions);
    sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    ::close(fd);
}
