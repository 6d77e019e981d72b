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
// shell while it was stopped are the ones it puts back. Where it finds its own settings instead in
// what it sets (line editing, echo, signal keys, flow control, VMIN and VTIME), as a stop that
// cannot be caught (SIGSTOP) leaves them under a shell that does not put back its own, it keeps
// what it saved of those, and takes the rest (other keys such as `stty intr`, output and control
// settings) as found. SIGTTIN, SIGTTOU and the signals ignored by default keep their default
// actions throughout. Without a descriptor to spare for the signalfd, it does not wait at all.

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

class KeyWait {
  public:
    // Fails with ENXIO when the process has no controlling terminal (cron, CI, setsid).
    KeyWait() : terminal_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK))
    {
        sigprocmask(SIG_SETMASK, nullptr, &started_with_);
        blocked_ = started_with_;
        if (terminal_ < 0) {
            return;
        }
        // SIGTSTP, SIGCONT and the signals whose default action ends the process, but those the
        // program was started with ignored or blocked.
        sigset_t taken;
        sigemptyset(&taken);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            struct sigaction action {};
            // It fails for numbers that are no signal, and for those the C library keeps.
            if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
                sigismember(&started_with_, signal_number) == 0) {
                sigaddset(&taken, signal_number);
            }
        }
        for (const int kept : {SIGKILL, SIGSTOP, SIGCHLD, SIGURG, SIGWINCH, SIGTTIN, SIGTTOU}) {
            sigdelset(&taken, kept);
        }
        sigaddset(&taken, SIGCONT);
        signals_ = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
        if (signals_ < 0) {
            // Without a descriptor to spare for it, nothing could put the settings back before a
            // signal acts: the wait does not take the terminal, as without one.
            ::close(terminal_);
            terminal_ = -1;
            return;
        }
        sigorset(&blocked_, &started_with_, &taken);
        sigprocmask(SIG_SETMASK, &blocked_, nullptr);
    }
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;
    ~KeyWait()
    {
        give_back();
        if (signals_ >= 0) {
            ::close(signals_);
        }
        sigprocmask(SIG_SETMASK, &started_with_, nullptr);
        if (terminal_ >= 0) {
            ::close(terminal_);
        }
    }

    void run()
    {
        int when = TCSAFLUSH; // the first time only: a key typed right after a continue is fresh
        while (terminal_ >= 0) {
            if (!in_foreground()) {
                if (!stopped_until_in_foreground()) {
                    return;
                }
                continue;
            }
            take(when);
            when = TCSANOW;
            if (read_key()) {
                return;
            }
        }
    }

  private:
    [[nodiscard]] bool in_foreground() const { return tcgetpgrp(terminal_) == getpgrp(); }

    // Puts the terminal in the wait's settings, and saves those it finds to put back; where it
    // finds its own in what it sets, it keeps what it saved of that (see the top of the file).
    void take(int when)
    {
        termios found{};
        if (tcgetattr(terminal_, &found) != 0) {
            return;
        }
        if (changed_ && found.c_lflag == own_.c_lflag && found.c_iflag == own_.c_iflag &&
            found.c_cc[VMIN] == own_.c_cc[VMIN] && found.c_cc[VTIME] == own_.c_cc[VTIME]) {
            found.c_lflag = saved_.c_lflag;
            found.c_iflag = saved_.c_iflag;
            found.c_cc[VMIN] = saved_.c_cc[VMIN];
            found.c_cc[VTIME] = saved_.c_cc[VTIME];
        }
        saved_ = found;
        own_ = found;
        own_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        own_.c_iflag &= ~static_cast<tcflag_t>(IXON);
        own_.c_cc[VMIN] = 1;
        own_.c_cc[VTIME] = 0;
        changed_ = tcsetattr(terminal_, when, &own_) == 0;
    }

    // Puts the saved settings back, from the foreground only: in the background the terminal is
    // another program's, whose settings are its own.
    void give_back()
    {
        if (changed_ && in_foreground()) {
            tcsetattr(terminal_, TCSANOW, &saved_);
            changed_ = false;
        }
    }

    // From the background, a read of the terminal stops the process until the shell brings it to
    // the foreground. Answers whether to wait on: not when nothing can bring it there (SIGTTIN
    // ignored or blocked, a process group that no shell controls, a terminal hung up), nor when
    // the read has taken a key after all.
    bool stopped_until_in_foreground()
    {
        sigprocmask(SIG_SETMASK, &started_with_, nullptr);
        char key = 0;
        const ssize_t size = ::read(terminal_, &key, 1);
        const int error = errno;
        sigprocmask(SIG_SETMASK, &blocked_, nullptr);
        // In the foreground, a read without a key answers at once: with nothing, or in the
        // settings the shell has there (stty min 0), with none.
        return (size < 0 && (error == EAGAIN || error == EINTR)) || (size == 0 && in_foreground());
    }

    // Reads the key and what follows it, as the top of the file says; answers whether the wait is
    // over. It is not after a signal, or out of the foreground: the wait goes on from the top.
    bool read_key()
    {
        for (;;) {
            int timeout = -1;
            if (first_byte_) {
                const auto until = std::min(last_byte_ + quiet_gap, *first_byte_ + discard_limit);
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
                if (left.count() <= 0) {
                    if (in_foreground()) {
                        tcflush(terminal_, TCIFLUSH);
                    }
                    return true;
                }
                timeout = static_cast<int>(left.count());
            }
            std::array<pollfd, 2> watched{{{terminal_, POLLIN, 0}, {signals_, POLLIN, 0}}};
            if (poll(watched.data(), watched.size(), timeout) <= 0) {
                continue; // interrupted, or the time is up, as the next turn finds
            }
            if (watched[1].revents != 0) {
                take_signal();
                return false;
            }
            if (!in_foreground()) {
                return false;
            }
            std::array<char, 4096> bytes{};
            const ssize_t size = ::read(terminal_, bytes.data(), bytes.size());
            if (size > 0) {
                last_byte_ = Clock::now();
                first_byte_ = first_byte_.value_or(last_byte_);
            }
            else if (size == 0 || (errno != EAGAIN && errno != EINTR)) {
                return true; // hung up
            }
        }
    }

    // Takes the pending signal: a continue at once; any other by its default action, with the
    // settings put back first.
    void take_signal()
    {
        sigset_t continue_signal;
        sigemptyset(&continue_signal);
        sigaddset(&continue_signal, SIGCONT);
        const timespec at_once{};
        if (sigtimedwait(&continue_signal, nullptr, &at_once) != SIGCONT) {
            give_back();
            sigprocmask(SIG_SETMASK, &started_with_, nullptr);
            sigprocmask(SIG_SETMASK, &blocked_, nullptr);
        }
    }

    int terminal_;
    int signals_ = -1;
    sigset_t started_with_{}; // the signal mask as the program started
    sigset_t blocked_{};      // and during the wait in the foreground
    termios saved_{};         // the settings to put back
    termios own_{};           // the wait's own, made from them
    bool changed_ = false;    // saved_ is still to be put back
    std::optional<Clock::time_point> first_byte_;
    Clock::time_point last_byte_;
};

} // namespace

void wait_for_key()
{
    KeyWait().run();
}

bool console_closes_with_program()
{
    return false;
}
