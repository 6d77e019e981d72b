// The closing wait on Linux, reading the controlling terminal in raw mode. It reads one whole
// key (key_bytes.hpp), then discards what the terminal goes on sending, such as the rest of a
// paste, so that none of it reaches the shell.
//
// It keeps to job control: it reads and changes the terminal's settings only while its process
// group is the terminal's foreground group. Started in the background, its read of the terminal
// stops it (SIGTTIN) until the shell brings it to the foreground; only there does it save the
// settings it finds and apply its own. Continued in the foreground after any stop, it applies its
// own again; continued in the background, it leaves the terminal alone. It puts back only what it
// changed, and only from the foreground: after the key, and when a signal ends or stops the
// process during the wait.
//
// The signals, and what they share with the wait:
//
// - The stop signal (SIGTSTP) and the continue (SIGCONT) are blocked throughout, and the wait
//   takes them itself, between reads, when a signalfd shows them pending. For a stop it puts the
//   terminal back and unblocks the stop signal, which, still pending, stops the process with its
//   default action. A continue sent after the stop has discarded it by then, as the system does
//   for every process, and the process goes on without stopping: no continue is lost. For a
//   continue, after a stop of any kind (SIGSTOP and SIGTTIN too), it takes the terminal again;
//   and when the stop did not come, as in a process group that no shell controls, at once.
// - Each signal whose default action ends the process ends it through end_after_restoring, which
//   puts the terminal back first. These signals come through only while the wait reads the
//   terminal or waits for it: what the handler reads (the terminal, the settings to put back and
//   whether the wait changed them) the wait changes only while they are blocked.
// - SIGTTIN and SIGTTOU are neither handled nor blocked: from the background they stop the
//   process, as job control has it.

#include "key_bytes.hpp"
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
#include <iterator>
#include <optional>
#include <span>

namespace {

// Read by end_after_restoring; see above.
int terminal = -1;
termios settings_before{}; // those the terminal had when the wait last took it, to be put back
termios settings_for_wait{};
volatile std::sig_atomic_t settings_changed = 0; // the terminal is in the wait's settings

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

// In the foreground, puts the terminal in the wait's settings, and keeps the settings it finds to
// put back. TCSAFLUSH also discards the keys typed before now, so that only a fresh key ends the
// wait. Where the terminal is in the wait's settings already, as SIGSTOP leaves it when the shell
// does not put back its own, it is left alone: a flush then would discard a key typed since the
// continue. Whatever else the terminal has, such as the settings the shell put back after
// `stty intr ^G` there, is what will be put back.
void take_terminal() noexcept
{
    if (!in_foreground()) {
        return;
    }
    termios found{};
    if (tcgetattr(terminal, &found) != 0) {
        return;
    }
    if (settings_changed != 0 && same_settings(found, settings_for_wait)) {
        return;
    }
    settings_before = found;
    settings_for_wait = settings_for_wait_from(found);
    settings_changed = tcsetattr(terminal, TCSAFLUSH, &settings_for_wait) == 0 ? 1 : 0;
}

// Puts back the settings the wait found, if it changed them and is in the foreground. In the
// background the terminal is another program's, whose settings are its own. Only
// async-signal-safe calls, for end_after_restoring.
void give_back_terminal() noexcept
{
    if (settings_changed != 0 && in_foreground()) {
        tcsetattr(terminal, TCSANOW, &settings_before);
        settings_changed = 0;
    }
}

extern "C" void end_after_restoring(int signal_number)
{
    give_back_terminal();
    // Ends the process with the signal's own default action once this handler returns, so that
    // the exit status still tells which signal it was, and a core is dumped where it would be.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    std::raise(signal_number);
}

// Whether a signal's default action ends the process, with a core dump or without. The others
// cannot be caught (SIGKILL, SIGSTOP), are ignored (SIGCHLD, SIGURG, SIGWINCH), stop the process
// or continue it.
bool ends_the_process(int signal_number) noexcept
{
    switch (signal_number) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
        return false;
    default:
        // The rest, real-time signals included.
        return true;
    }
}

#ifdef NSIG
constexpr int signal_limit = NSIG;
#else
constexpr int signal_limit = 65;
#endif

// The signals as the wait has them, and as it found them.
struct Signals {
    sigset_t mask_before;
    sigset_t ending;            // given end_after_restoring
    sigset_t taken_by_the_wait; // SIGCONT, and SIGTSTP unless it was ignored or blocked
    int pending = -1;           // a signalfd of taken_by_the_wait
    // The masks of the wait: while it reads the terminal or waits for it, the signals that end
    // the process come through; otherwise they are blocked too.
    sigset_t while_reading;
    sigset_t otherwise;
    std::array<struct sigaction, signal_limit> before;
};

// The signals of both sets.
sigset_t with_signals_of(sigset_t signals, const sigset_t& more) noexcept
{
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        if (sigismember(&more, signal_number) == 1) {
            sigaddset(&signals, signal_number);
        }
    }
    return signals;
}

// Blocks what the wait handles, and installs end_after_restoring. Signals the program was started
// with ignored stay so, and those it was started with blocked stay blocked; but SIGCONT, ignored
// or not, continues the process.
void take_over_signals(Signals& signals)
{
    sigprocmask(SIG_SETMASK, nullptr, &signals.mask_before);
    sigemptyset(&signals.ending);
    sigemptyset(&signals.taken_by_the_wait);
    sigaddset(&signals.taken_by_the_wait, SIGCONT);
    struct sigaction& stop_before = signals.before.at(std::size_t{SIGTSTP});
    if (sigaction(SIGTSTP, nullptr, &stop_before) == 0 && stop_before.sa_handler == SIG_DFL &&
        sigismember(&signals.mask_before, SIGTSTP) == 0) {
        sigaddset(&signals.taken_by_the_wait, SIGTSTP);
    }
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        struct sigaction& old = signals.before.at(static_cast<std::size_t>(signal_number));
        // Fails for numbers that are no signal, and for those the C library keeps for itself.
        if (ends_the_process(signal_number) && sigaction(signal_number, nullptr, &old) == 0 &&
            old.sa_handler != SIG_IGN) {
            sigaddset(&signals.ending, signal_number);
        }
    }
    signals.pending = signalfd(-1, &signals.taken_by_the_wait, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals.pending < 0) {
        // Then stops and continues keep their default actions.
        sigemptyset(&signals.taken_by_the_wait);
    }
    signals.while_reading = with_signals_of(signals.mask_before, signals.taken_by_the_wait);
    signals.otherwise = with_signals_of(signals.while_reading, signals.ending);
    // Blocked before the handlers are installed, which then run with all of them blocked.
    sigprocmask(SIG_SETMASK, &signals.otherwise, nullptr);
    struct sigaction action {};
    action.sa_handler = end_after_restoring;
    sigfillset(&action.sa_mask);
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        if (sigismember(&signals.ending, signal_number) == 1 &&
            sigaction(signal_number, &action, nullptr) != 0) {
            sigdelset(&signals.ending, signal_number);
        }
    }
}

void give_back_signals(const Signals& signals)
{
    for (int signal_number = 1; signal_number < signal_limit; ++signal_number) {
        if (sigismember(&signals.ending, signal_number) == 1) {
            sigaction(signal_number, &signals.before.at(static_cast<std::size_t>(signal_number)),
                      nullptr);
        }
    }
    if (signals.pending >= 0) {
        ::close(signals.pending);
    }
    // A stop still pending stops the process now, the terminal put back.
    sigprocmask(SIG_SETMASK, &signals.mask_before, nullptr);
}

// Takes a continue or a stop, whichever is pending: never both, for each discards the other.
void take_continue_or_stop() noexcept
{
    sigset_t pending;
    if (sigpending(&pending) != 0) {
        return;
    }
    if (sigismember(&pending, SIGCONT) == 1) {
        sigset_t continue_signal;
        sigemptyset(&continue_signal);
        sigaddset(&continue_signal, SIGCONT);
        const timespec at_once{};
        sigtimedwait(&continue_signal, nullptr, &at_once);
        take_terminal();
    }
    else if (sigismember(&pending, SIGTSTP) == 1) {
        give_back_terminal();
        // Unblocked, the stop signal stops the process here, unless a continue has discarded
        // it. Continued, it is blocked again, and the continue is taken at the next turn.
        sigset_t stop_signal;
        sigemptyset(&stop_signal);
        sigaddset(&stop_signal, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
        sigprocmask(SIG_BLOCK, &stop_signal, nullptr);
        // Without a continue pending, the process did not stop: the system discards a stop
        // signal for a process group that no shell controls, such as that of a window opened
        // just for the program. The wait goes on in its own settings.
        sigset_t after_stop;
        if (sigpending(&after_stop) == 0 && sigismember(&after_stop, SIGCONT) == 0) {
            take_terminal();
        }
    }
}

// How long the next byte of a key may take before the key is taken to be whole, as readline's
// keyseq-timeout has it: over a slow link, the bytes of one key can arrive apart.
constexpr std::chrono::milliseconds key_gap{500};
// After the key, what the terminal goes on sending is discarded until it has been quiet this long:
// a terminal writes a paste in pieces, as fast as the program reads them, and the rest of one
// would otherwise reach the shell as commands. Short, so that a key typed after the wait, at a
// person's pace, goes to the shell.
constexpr std::chrono::milliseconds paste_gap{50};
// And for no longer than this, so that a terminal that never stops sending cannot keep the
// program.
constexpr std::chrono::milliseconds paste_limit{1000};

using Clock = std::chrono::steady_clock;

// What a read of the terminal gave.
enum class Read : unsigned char { bytes, time_up, ended };

// Reads what the terminal has into bytes, waiting for it until the deadline (without one, for as
// long as it takes), and takes the stops and continues that come meanwhile. From the background
// the read stops the process (SIGTTIN) until it is in the foreground; where nothing can bring it
// there (SIGTTIN ignored or blocked, or a shell that has gone), or the terminal has hung up, the
// terminal has ended for the wait.
Read read_terminal(int fd, const Signals& signals, std::span<unsigned char> bytes, ssize_t& size,
                   std::optional<Clock::time_point> deadline)
{
    for (;;) {
        sigprocmask(SIG_SETMASK, &signals.while_reading, nullptr);
        size = ::read(fd, bytes.data(), bytes.size());
        const int read_error = errno;
        sigprocmask(SIG_SETMASK, &signals.otherwise, nullptr);
        if (size > 0) {
            return Read::bytes;
        }
        if (size == 0 || (read_error != EAGAIN && read_error != EINTR)) {
            return Read::ended;
        }
        int timeout = -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                return Read::time_up;
            }
            timeout = static_cast<int>(left.count());
        }
        std::array<pollfd, 2> watched{{{fd, POLLIN, 0}, {signals.pending, POLLIN, 0}}};
        sigprocmask(SIG_SETMASK, &signals.while_reading, nullptr);
        const int ready = poll(watched.data(), watched.size(), timeout);
        sigprocmask(SIG_SETMASK, &signals.otherwise, nullptr);
        if (ready == 0) {
            return Read::time_up;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            take_continue_or_stop();
        }
    }
}

// Reads one whole key, so that nothing of it is left for whatever reads the terminal next; false
// when the terminal ended first.
bool read_one_key(int fd, const Signals& signals)
{
    KeyBytes key;
    std::optional<Clock::time_point> deadline; // none until the key has begun
    for (;;) {
        std::array<unsigned char, 64> bytes{};
        ssize_t size = 0;
        switch (read_terminal(fd, signals, bytes, size, deadline)) {
        case Read::bytes:
            break;
        case Read::time_up:
            // The rest of the key did not come in time: what came is the key.
            return true;
        case Read::ended:
            return false;
        }
        for (ssize_t i = 0; i < size; ++i) {
            if (key.take(bytes[static_cast<std::size_t>(i)])) {
                return true;
            }
        }
        deadline = Clock::now() + key_gap;
    }
}

// Discards what the terminal goes on sending after the key, such as the rest of a paste, until
// it has been quiet for a moment; answers whether it still sends at the limit.
bool discard_what_follows_the_key(int fd, const Signals& signals)
{
    const Clock::time_point limit = Clock::now() + paste_limit;
    for (;;) {
        std::array<unsigned char, 4096> bytes{};
        ssize_t size = 0;
        const Clock::time_point quiet_until = std::min(Clock::now() + paste_gap, limit);
        if (read_terminal(fd, signals, bytes, size, quiet_until) != Read::bytes) {
            return Clock::now() >= limit;
        }
    }
}

} // namespace

void wait_for_key()
{
    // Fails with ENXIO when the process has no controlling terminal (cron, CI, setsid).
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    // Static: a table for every signal is too large for the small stack the program runs on.
    static Signals signals;
    terminal = fd;
    take_over_signals(signals);
    take_terminal();

    if (read_one_key(fd, signals) && discard_what_follows_the_key(fd, signals) &&
        settings_changed != 0 && in_foreground()) {
        // Cut off at the limit: nor what is still queued.
        tcflush(fd, TCIFLUSH);
    }
    give_back_terminal();
    give_back_signals(signals);
    ::close(fd);
}
