// The closing wait on Linux: one fresh key at the controlling terminal (/dev/tty), read without
// echo.
//
// The wait puts the terminal in its own settings: no line editing, no echo, no flow control and no
// signals from keys, so that Ctrl-C and Ctrl-Z are keys like any other. It takes the terminal with
// TCSAFLUSH, which discards the keys typed before the wait. After the first byte of the key, it
// discards whatever the terminal goes on sending (the rest of a key, or of a paste) until the
// terminal has been quiet for quiet_gap, and for discard_limit at most; then it discards what the
// terminal still holds, and puts the settings it found back.
//
// It keeps to job control: it takes the terminal only in the foreground. From the background it
// reads the terminal, and the system stops it (SIGTTIN) until the shell brings it to the
// foreground; the terminal is another program's meanwhile, and every signal has the action the
// program was started with.
//
// In the foreground, the signals that end the process, SIGTSTP and SIGCONT are blocked, and a
// signalfd polled beside the terminal says when one is pending (unless the program was started
// with it ignored or blocked: it stays so). For a continue, the wait takes the terminal again. For
// any other, it puts the settings back and unblocks the signals: the pending one then takes its
// default action, so that an ending signal ends the process with a status that names it, and a
// stop stops it until it is continued. A stop left pending so cannot discard a continue sent after
// it. Then the wait starts again from the top, and reads the settings afresh: those changed at the
// shell while it was stopped are the ones it puts back. Where it finds its own settings instead,
// as a stop that cannot be caught (SIGSTOP) leaves them under a shell that does not put back its
// own, it keeps the ones it saved before. SIGTTIN, SIGTTOU and the signals ignored by default keep
// their default actions throughout.

#include "key_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// A key, or a paste, whose bytes come less than this apart leaves nothing for the shell; a key
// typed after the wait at a person's pace goes to the shell. As vim's ttimeoutlen.
constexpr std::chrono::milliseconds quiet_gap{100};
// From the first byte on: a terminal that never stops sending cannot keep the program longer.
constexpr std::chrono::milliseconds discard_limit{1000};

struct Terminal {
    int fd = -1;
    termios saved{};         // the settings to put back
    termios wait_settings{}; // the wait's own, made from them
    bool changed = false;    // saved is still to be put back
};

bool in_foreground(const Terminal& terminal)
{
    return tcgetpgrp(terminal.fd) == getpgrp();
}

// Puts the terminal in the wait's settings, and saves those it finds to put back, unless they
// are the wait's own (see the top of the file).
void take(Terminal& terminal, int when)
{
    termios found{};
    if (tcgetattr(terminal.fd, &found) != 0) {
        return;
    }
    const termios& own = terminal.wait_settings;
    const bool own_settings = terminal.changed && found.c_lflag == own.c_lflag &&
                              found.c_iflag == own.c_iflag && found.c_cc[VMIN] == own.c_cc[VMIN] &&
                              found.c_cc[VTIME] == own.c_cc[VTIME];
    if (!own_settings) {
        terminal.saved = found;
        terminal.wait_settings = found;
        terminal.wait_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        terminal.wait_settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
        terminal.wait_settings.c_cc[VMIN] = 1;
        terminal.wait_settings.c_cc[VTIME] = 0;
    }
    terminal.changed = tcsetattr(terminal.fd, when, &terminal.wait_settings) == 0;
}

// Puts the saved settings back, from the foreground only: in the background the terminal is
// another program's, whose settings are its own.
void give_back(Terminal& terminal)
{
    if (terminal.changed && in_foreground(terminal)) {
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
        terminal.changed = false;
    }
}

// SIGTSTP, SIGCONT and the signals whose default action ends the process, but for those the
// program was started with ignored or blocked.
sigset_t signals_taken(const sigset_t& started_with)
{
    sigset_t taken;
    sigemptyset(&taken);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction action {};
        // sigaction fails for numbers that are no signal, and for those the C library keeps.
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            sigismember(&started_with, signal_number) == 0) {
            sigaddset(&taken, signal_number);
        }
    }
    for (const int left_alone : {SIGKILL, SIGSTOP, SIGCHLD, SIGURG, SIGWINCH, SIGTTIN, SIGTTOU}) {
        sigdelset(&taken, left_alone);
    }
    sigaddset(&taken, SIGCONT);
    return taken;
}

// The signal masks: as the program started, and during the wait in the foreground.
struct Masks {
    sigset_t started_with;
    sigset_t blocked;
};

// Takes the pending signal: a continue at once; any other by its default action, with the
// settings put back first.
void take_signal(Terminal& terminal, const Masks& masks)
{
    sigset_t continue_signal;
    sigemptyset(&continue_signal);
    sigaddset(&continue_signal, SIGCONT);
    const timespec at_once{};
    if (sigtimedwait(&continue_signal, nullptr, &at_once) == SIGCONT) {
        return;
    }
    give_back(terminal);
    sigprocmask(SIG_SETMASK, &masks.started_with, nullptr);
    sigprocmask(SIG_SETMASK, &masks.blocked, nullptr);
}

// From the background, a read of the terminal stops the process until the shell brings it to
// the foreground. Answers whether to wait on: not when nothing can bring it there (SIGTTIN ignored
// or blocked, a process group that no shell controls, a terminal hung up), nor when the read has
// taken a key after all.
bool stopped_until_in_foreground(const Terminal& terminal, const Masks& masks)
{
    sigprocmask(SIG_SETMASK, &masks.started_with, nullptr);
    char key = 0;
    const ssize_t size = ::read(terminal.fd, &key, 1);
    const int error = errno;
    sigprocmask(SIG_SETMASK, &masks.blocked, nullptr);
    // In the foreground, a read without a key answers at once: with nothing, or in the settings
    // the shell has there (stty min 0), with none.
    return (size < 0 && (error == EAGAIN || error == EINTR)) ||
           (size == 0 && in_foreground(terminal));
}

enum class Turn : unsigned char { key_read, terminal_ended, signal_pending, in_background };

// Reads the key and what follows it, as the top of the file says, until a signal is pending or
// the process is no longer in the foreground.
Turn read_key(const Terminal& terminal, int signals, std::optional<Clock::time_point>& first_byte,
              Clock::time_point& last_byte)
{
    for (;;) {
        int timeout = -1;
        if (first_byte) {
            const auto until = std::min(last_byte + quiet_gap, *first_byte + discard_limit);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return Turn::key_read;
            }
            timeout = static_cast<int>(left.count());
        }
        std::array<pollfd, 2> watched{{{terminal.fd, POLLIN, 0}, {signals, POLLIN, 0}}};
        const int ready = poll(watched.data(), signals < 0 ? 1 : 2, timeout);
        if (ready < 0 || (watched[0].revents == 0 && watched[1].revents == 0)) {
            continue; // interrupted, or the time is up, as the next turn finds
        }
        if (watched[1].revents != 0) {
            return Turn::signal_pending;
        }
        if (!in_foreground(terminal)) {
            return Turn::in_background;
        }
        std::array<char, 4096> bytes{};
        const ssize_t size = ::read(terminal.fd, bytes.data(), bytes.size());
        if (size > 0) {
            last_byte = Clock::now();
            first_byte = first_byte.value_or(last_byte);
        }
        else if (size == 0 || (errno != EAGAIN && errno != EINTR)) {
            return Turn::terminal_ended; // hung up
        }
    }
}

} // namespace

void wait_for_key()
{
    // Fails with ENXIO when the process has no controlling terminal (cron, CI, setsid).
    Terminal terminal{::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)};
    if (terminal.fd < 0) {
        return;
    }
    Masks masks{};
    sigprocmask(SIG_SETMASK, nullptr, &masks.started_with);
    const sigset_t taken = signals_taken(masks.started_with);
    // Without a descriptor to spare for it, every signal keeps its action.
    const int signals = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
    masks.blocked = masks.started_with;
    if (signals >= 0) {
        sigorset(&masks.blocked, &masks.started_with, &taken);
    }
    sigprocmask(SIG_SETMASK, &masks.blocked, nullptr);

    std::optional<Clock::time_point> first_byte;
    Clock::time_point last_byte;
    int when = TCSAFLUSH; // the first time only: a key typed right after a continue is fresh
    for (bool waiting = true; waiting;) {
        if (!in_foreground(terminal)) {
            waiting = stopped_until_in_foreground(terminal, masks);
            continue;
        }
        take(terminal, when);
        when = TCSANOW;
        switch (read_key(terminal, signals, first_byte, last_byte)) {
        case Turn::key_read:
            if (in_foreground(terminal)) {
                tcflush(terminal.fd, TCIFLUSH);
            }
            waiting = false;
            break;
        case Turn::terminal_ended:
            waiting = false;
            break;
        case Turn::signal_pending:
            take_signal(terminal, masks);
            break;
        case Turn::in_background:
            break;
        }
    }
    give_back(terminal);
    if (signals >= 0) {
        ::close(signals);
    }
    sigprocmask(SIG_SETMASK, &masks.started_with, nullptr);
    ::close(terminal.fd);
}
