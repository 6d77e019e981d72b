// The program at a real terminal: a pseudo-terminal, driven the way a user types at it.
//
//   terminal_test -- PROGRAM

#include "run_program.hpp"
#include "terminal_session.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::string> program_command;

constexpr auto still_waiting = 300ms;

// How long the wait waits for the rest of a key that has begun, and how long the terminal must
// be quiet after the key before the wait ends, as the manual page gives them.
constexpr auto key_gap = 500ms;
constexpr auto paste_gap = 50ms;
constexpr auto paste_limit = 1s;

// Types a dialogue of one grade, and waits for its result and for the closing wait.
testing::AssertionResult reaches_the_wait(TerminalSession& session)
{
    session.type("1 5\r");
    if (auto shown = session.shows("Twoja srednia to: 5\r\n"); !shown) {
        return shown;
    }
    if (!session.waits_for_key()) {
        return testing::AssertionFailure() << "no wait for a key after the result";
    }
    return testing::AssertionSuccess();
}

// Whether the terminal is in the wait's settings now, without waiting for them.
bool in_the_waits_settings(const TerminalSession& session)
{
    return session.waits_for_key(0ms);
}

// The share of a processor that the program uses over a second of its wait: none, for a program
// asleep until the key comes, whatever else the machine is doing; a program that spins takes all
// that it is given.
double processor_share_over_a_second(const TerminalSession& session)
{
    const auto used_before = session.processor_time();
    const auto start = Clock::now();
    std::this_thread::sleep_for(1s);
    const std::chrono::duration<double> used = session.processor_time() - used_before;
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return used / elapsed;
}
constexpr double asleep = 0.05;

TEST(Terminal, ShowsEachPromptBeforeWaitingAndWaitsForAKeyAfterTheResult)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    EXPECT_FALSE(session.status_within(still_waiting));
    session.type("2\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1: "));
    session.type("4\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 2: "));
    session.type("5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 4.5\r\n"));

    EXPECT_FALSE(session.status_within(still_waiting)) << "ended without waiting for a key";
    EXPECT_TRUE(ends_at_key(session));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed, or something followed it";
}

TEST(Terminal, KeysTypedAheadDoNotEndTheWait)
{
    TerminalSession session(program_command);
    // All typed before the program reads anything: the rest is still pending when the wait begins.
    session.type("1 5\rabc\rdef");
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\n"));
    EXPECT_FALSE(session.status_within(still_waiting)) << "type-ahead ended the wait";
    EXPECT_TRUE(ends_at_key(session, "x"));
}

TEST(Terminal, AsksAgainForABadGrade)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    session.type("1\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1: "));
    session.type("4,5\r");
    ASSERT_TRUE(session.shows(
        "4,5\r\nNiepoprawna ocena, podaj liczbe, np. 4.5\r\nPodaj ocene z kolei 1: "));
    session.type("4.5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 4.5\r\n"));
    EXPECT_TRUE(ends_at_key(session, " "));
}

TEST(Terminal, WaitsForAKeyAfterTheEndOfInput)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    session.type("\x04"); // Ctrl-D: the end of input, right after the prompt
    ASSERT_TRUE(session.waits_for_key());
    // On a line of its own, not stuck to the prompt.
    EXPECT_EQ(session.rest_of_screen(),
              "\r\nBrak danych wejsciowych, nie mozna obliczyc sredniej.\r\n");
    EXPECT_FALSE(session.status_within(still_waiting));
    EXPECT_TRUE(ends_at_key(session, "x", 1));
}

// Standard output not on the terminal: nothing of the program's is there to be read, and it
// ends without a key, leaving the terminal as it was, to a pager in the same pipeline say.
struct OutputElsewhere {
    std::string name;
    Job job;
    std::string typed = {};      // at the terminal
    std::string input_file = {}; // standard input from a file that holds this, if not empty
};

void PrintTo(const OutputElsewhere& row, std::ostream* out)
{
    *out << row.name;
}

class OutputNotOnTheTerminal : public testing::TestWithParam<OutputElsewhere> {};

TEST_P(OutputNotOnTheTerminal, EndsWithoutAKey)
{
    const OutputElsewhere& row = GetParam();
    Job job = row.job;
    std::string file_name;
    if (!row.input_file.empty()) {
        file_name = testing::TempDir() + "grades-" + row.name + ".txt";
        std::FILE* const file = std::fopen(file_name.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(row.input_file.c_str(), file);
        std::fclose(file);
        job.standard_input_file = file_name;
    }
    TerminalSession session(program_command, job);
    session.type(row.typed);
    ASSERT_TRUE(session.standard_output().shows("Twoja srednia to: 4.5\n"));
    EXPECT_TRUE(exited_with(session.status_within(10s), 0)) << "waited for a key";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
    if (!file_name.empty()) {
        std::remove(file_name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, OutputNotOnTheTerminal,
    testing::Values(
        // srednia < grades.txt | less
        OutputElsewhere{"file_in_pipe_out", {.standard_output_apart = true}, "", "2 4 5\n"},
        // printf '2 4 5\n' | srednia | sed 's/.*: //', run by a script at the terminal
        OutputElsewhere{"pipe_in_pipe_out",
                        {.piped_input = "2 4 5\n", .standard_output_apart = true}},
        // srednia | tee mean.txt, typed at the terminal
        OutputElsewhere{"typed_in_pipe_out", {.standard_output_apart = true}, "2 4 5\r"}),
    [](const testing::TestParamInfo<OutputElsewhere>& row) { return row.param.name; });

TEST(Terminal, EndOfInputWithOutputElsewhereIsTheMessageAlone)
{
    // srednia < /dev/null > mean.txt: no prompt on the terminal for the message to follow, and
    // no wait.
    TerminalSession session(program_command,
                            {.standard_output_apart = true, .standard_input_file = "/dev/null"});
    EXPECT_TRUE(exited_with(session.status_within(10s), 1)) << "waited for a key";
    EXPECT_EQ(session.rest_of_screen(),
              "Brak danych wejsciowych, nie mozna obliczyc sredniej.\r\n");
    EXPECT_TRUE(session.standard_output().shows("Podaj ilosc twoich ocen: "));
}

// One key, typed whole or arriving in pieces, as over a slow link.
struct Key {
    std::string name;
    std::vector<std::string> pieces; // each written once the one before is read
    std::chrono::milliseconds gap{}; // between the pieces
    // A key that may go on, such as ESC alone, is whole only once nothing has come for the key
    // gap; any other ends the wait as soon as its last byte has come.
    bool whole_after_the_gap = false;
};

void PrintTo(const Key& key, std::ostream* out)
{
    *out << key.name;
}

class WholeKey : public testing::TestWithParam<Key> {};

TEST_P(WholeKey, EndsTheWaitAtOnceWithNothingLeftForTheShell)
{
    const Key& key = GetParam();
    // Once the key is whole, the wait ends after the terminal's short quiet gap, well before the
    // key gap. A machine so busy that the test writes a piece, or sees the exit, later than this
    // has not tried what the test is for: that round says nothing, and is tried again. A wait
    // that takes the key gap for every key is late in every round.
    constexpr auto too_late = key_gap * 4 / 5;
    for (int round = 0; round < 5; ++round) {
        TerminalSession session(program_command);
        ASSERT_TRUE(reaches_the_wait(session));
        bool in_time = true;
        auto written = Clock::now();
        for (std::size_t piece = 0; piece < key.pieces.size() && in_time; ++piece) {
            if (piece > 0) {
                ASSERT_TRUE(session.input_taken());
                std::this_thread::sleep_for(key.gap);
                in_time = Clock::now() - written < too_late;
            }
            session.type(key.pieces[piece]);
            written = Clock::now();
        }
        const auto status = session.status_within(10s);
        const auto ended_after = Clock::now() - written;
        if (!in_time) {
            continue;
        }
        EXPECT_TRUE(exited_with(status, 0));
        EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
        EXPECT_EQ(session.pending_input(), "") << "part of the key was left for the shell";
        if (key.whole_after_the_gap) {
            EXPECT_GE(ended_after, key_gap) << "ended before the rest of the key could come";
            return;
        }
        if (ended_after < too_late) {
            return;
        }
    }
    FAIL() << "late in five rounds: the wait did not end once the key was whole, or the machine "
              "was too busy to tell";
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, WholeKey,
    testing::Values(
        // Typed at once.
        Key{"plain_key", {"q"}}, Key{"enter", {"\r"}}, Key{"ctrl_c", {"\x03"}},
        Key{"ctrl_backslash", {"\x1c"}}, Key{"ctrl_z", {"\x1a"}}, Key{"ctrl_s", {"\x13"}},
        Key{"arrow_up", {"\x1b[A"}}, Key{"function_key_f1", {"\x1bOP"}},
        Key{"function_key_f5", {"\x1b[15~"}}, Key{"alt_x", {"\x1bx"}},
        Key{"escape_three_times", {"\x1b\x1b\x1b"}}, Key{"polish_a", {"\xc4\x85"}},
        Key{"euro_sign", {"\xe2\x82\xac"}}, Key{"emoji", {"\xf0\x9f\x98\x80"}},
        Key{"mouse_click", {"\x1b[M !!"}}, Key{"escape", {"\x1b"}, {}, true},
        // In pieces.
        Key{"arrow_up_escape_then_rest_5ms", {"\x1b", "[A"}, 5ms},
        Key{"arrow_up_escape_then_rest_30ms", {"\x1b", "[A"}, 30ms},
        Key{"arrow_up_byte_by_byte_5ms", {"\x1b", "[", "A"}, 5ms},
        Key{"arrow_up_byte_by_byte_30ms", {"\x1b", "[", "A"}, 30ms},
        Key{"arrow_up_final_byte_apart_30ms", {"\x1b[", "A"}, 30ms},
        Key{"function_key_f1_30ms", {"\x1b", "O", "P"}, 30ms},
        Key{"function_key_f5_30ms", {"\x1b[1", "5", "~"}, 30ms},
        Key{"shift_f1_30ms", {"\x1bO", "2", "P"}, 30ms},
        Key{"linux_console_f1_30ms", {"\x1b[", "[", "A"}, 30ms},
        Key{"mouse_click_30ms", {"\x1b[M", " ", "!", "!"}, 30ms},
        Key{"alt_up_30ms", {"\x1b", "\x1b", "[A"}, 30ms}, Key{"alt_x_30ms", {"\x1b", "x"}, 30ms},
        Key{"polish_a_1ms", {"\xc4", "\x85"}, 1ms}, Key{"polish_a_30ms", {"\xc4", "\x85"}, 30ms},
        Key{"polish_z_50ms", {"\xc5", "\xbc"}, 50ms},
        Key{"alt_polish_a_30ms", {"\x1b", "\xc4", "\x85"}, 30ms},
        Key{"emoji_byte_by_byte_30ms", {"\xf0", "\x9f", "\x98", "\x80"}, 30ms}),
    [](const testing::TestParamInfo<Key>& row) { return row.param.name; });

class TerminalAfterWait : public testing::TestWithParam<int> {};

TEST_P(TerminalAfterWait, IsLeftAsItWasWhenASignalEndsIt)
{
    const int signal_number = GetParam();
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(signal_number);
    const auto status = session.status_within(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number)
        << "the signal's own ending was lost";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

// Every signal that ends the process, with a core dump or without.
INSTANTIATE_TEST_SUITE_P(Srednia, TerminalAfterWait,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGABRT, SIGSEGV, SIGXCPU, SIGRTMIN + 1),
                         [](const testing::TestParamInfo<int>& row) {
                             return row.param == SIGRTMIN + 1
                                        ? std::string("realtime_signal")
                                        : std::string(sigabbrev_np(row.param));
                         });

TEST(Terminal, WaitsOnThroughAWindowResize)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    session.resize();
    ASSERT_TRUE(session.signal_taken(SIGWINCH));
    ASSERT_TRUE(in_the_waits_settings(session)) << "the resize put the terminal back";
    EXPECT_TRUE(ends_at_key(session));
}

// A paste, as a terminal writes one: in pieces, as fast as the program reads them, the first
// byte of it the key that ends the wait.
class Paste {
  public:
    // Writes the text in pieces of this size, with this pause between them; with keep_on, the
    // text over and over until stopped.
    Paste(const TerminalSession& session, std::string text, std::size_t piece,
          std::chrono::milliseconds pause, bool keep_on = false)
        : writer_([this, &session, text = std::move(text), piece, pause, keep_on] {
              auto last = Clock::now();
              do {
                  for (std::size_t at = 0; at < text.size() && !stop_; at += piece) {
                      const auto now = Clock::now();
                      longest_gap_ = std::max(longest_gap_, now - last);
                      if (!session.try_type(std::string_view(text).substr(at, piece), 2s)) {
                          return;
                      }
                      last = Clock::now();
                      std::this_thread::sleep_for(pause);
                  }
              } while (keep_on && !stop_);
          })
    {
    }
    Paste(const Paste&) = delete;
    Paste& operator=(const Paste&) = delete;
    ~Paste() { finish(); }

    // Once the whole text is written, or the paste is stopped: the longest time between two
    // pieces, not counting the time the terminal took to take them.
    Clock::duration finish()
    {
        stop_ = true;
        if (writer_.joinable()) {
            writer_.join();
        }
        return longest_gap_;
    }
    void wait_until_written()
    {
        if (writer_.joinable()) {
            writer_.join();
        }
    }

  private:
    std::atomic<bool> stop_{false};
    Clock::duration longest_gap_{};
    std::thread writer_;
};

TEST(Terminal, APasteAtTheWaitLeavesNothingForTheShell)
{
    std::string paste;
    for (int line = 0; paste.size() < 23'000; ++line) {
        paste += "echo " + std::to_string(line) + " >> ran.txt\r";
    }
    // A round in which the writer paused for half the quiet gap or more says nothing: the wait
    // may rightly have taken the paste to be over.
    for (int round = 0; round < 5; ++round) {
        TerminalSession session(program_command);
        ASSERT_TRUE(reaches_the_wait(session));
        Paste writing(session, paste, 1024, 5ms);
        writing.wait_until_written();
        const auto status = session.status_within(10s);
        if (writing.finish() >= paste_gap / 2) {
            continue;
        }
        EXPECT_TRUE(exited_with(status, 0));
        EXPECT_EQ(session.pending_input(), "") << "the rest of the paste was left for the shell";
        return;
    }
    FAIL() << "the machine was too busy to write the paste without a pause, five times";
}

TEST(Terminal, ATerminalThatKeepsSendingCannotKeepTheProgram)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    const auto start = Clock::now();
    Paste sending(session, "x", 1, 5ms, true);
    const auto status = session.status_within(10s);
    const auto ended_after = Clock::now() - start;
    const auto longest_gap = sending.finish();
    EXPECT_TRUE(exited_with(status, 0)) << "still waiting after 10 s";
    if (longest_gap < paste_gap / 2) {
        EXPECT_GE(ended_after, paste_limit) << "ended while the terminal kept sending";
    }
}

TEST(Terminal, APasteQueuedWhileStoppedLeavesNothingForTheShell)
{
    // More than the wait reads at once, all in the terminal's queue before it reads: the program
    // is stopped while it is typed, and its parent leaves the terminal in the wait's settings.
    TerminalSession session(program_command, Job{.without_job_control = true});
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(SIGSTOP);
    ASSERT_TRUE(session.stopped_within(true));
    const std::string paste(100, 'x');
    session.type(paste);
    ASSERT_TRUE(session.input_queued(paste.size()));
    session.send_signal(SIGCONT);
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_EQ(session.pending_input(), "") << "the rest of the paste was left for the shell";
}

TEST(Terminal, SleepsThroughTheWaitWithInputFromAPipe)
{
    // printf '1 5\n' | srednia: standard input at its end throughout the wait.
    TerminalSession session(program_command, Job{.piped_input = "1 5\n"});
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\n"));
    ASSERT_TRUE(session.waits_for_key());
    EXPECT_LT(processor_share_over_a_second(session), asleep) << "busy while it waits";
    EXPECT_TRUE(ends_at_key(session));
}

TEST(Terminal, EndsWhenTheTerminalHangsUpWithTheHangUpIgnored)
{
    // As under nohup, where the terminal's window is closed: there is no key to come.
    TerminalSession session(program_command, Job{.ignored_signals = {SIGHUP}});
    ASSERT_TRUE(reaches_the_wait(session));
    session.hang_up();
    // Ended at once, or asleep until it ends: never reading the hung-up terminal over and over.
    ASSERT_LT(processor_share_over_a_second(session), asleep) << "spins after the hang-up";
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
}

TEST(Terminal, SignalsIgnoredAtTheStartStayIgnoredDuringTheWait)
{
    TerminalSession session(program_command, Job{.ignored_signals = {SIGINT, SIGHUP, SIGTSTP}});
    ASSERT_TRUE(reaches_the_wait(session));
    // An ignored signal is discarded as it is sent.
    for (const int signal_number : {SIGINT, SIGHUP, SIGTSTP}) {
        session.send_signal(signal_number);
        ASSERT_TRUE(session.signal_taken(signal_number));
        ASSERT_TRUE(in_the_waits_settings(session)) << sigabbrev_np(signal_number);
    }
    EXPECT_TRUE(ends_at_key(session)) << "an ignored signal ended it";
}

TEST(Terminal, SignalsBlockedAtTheStartStayBlockedDuringTheWait)
{
    TerminalSession session(program_command, Job{.blocked_signals = {SIGINT}});
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(SIGINT);
    ASSERT_TRUE(session.signal_pending(SIGINT));
    EXPECT_TRUE(ends_at_key(session)) << "a blocked signal ended it";
}

TEST(Terminal, WaitsForAKeyWithStandardInputClosed)
{
    // The terminal, opened for the wait, takes the lowest free descriptor: 0.
    TerminalSession session(program_command, Job{.standard_input_closed = true});
    ASSERT_TRUE(session.shows("Brak danych wejsciowych, nie mozna obliczyc sredniej.\r\n"));
    EXPECT_TRUE(ends_at_key(session, "q", 1));
}

TEST(Terminal, WaitsForAKeyWhateverTheTerminalsReadingSettings)
{
    // After `stty min 0` at the shell, a read of the terminal answers at once, with nothing.
    TerminalSession session(program_command,
                            Job{.stty = [](termios& settings) { settings.c_cc[VMIN] = 0; }});
    ASSERT_TRUE(reaches_the_wait(session));
    EXPECT_FALSE(session.status_within(still_waiting)) << "ended without a key";
    EXPECT_TRUE(ends_at_key(session));
}

// Signals sent by a script, faster than a user could, to a job whose parent leaves it the
// terminal when it stops.
class SignalBurst : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(reaches_the_wait(session_)); }

    // Sends the first signal, then the second a moment later: the moments range over the first
    // 100 microseconds, where the program takes the first.
    void send_close_together(int first, int second, int round) const
    {
        session_.send_signal(first);
        const auto moment = std::chrono::nanoseconds((round * 7919L) % 100'000);
        for (const auto sent = Clock::now(); Clock::now() - sent < moment;) {
        }
        session_.send_signal(second);
    }

    TerminalSession session_{program_command, Job{.without_job_control = true}};
};

TEST_F(SignalBurst, AStopRightAfterAContinueStillPutsTheTerminalBack)
{
    session_.send_signal(SIGTSTP);
    ASSERT_TRUE(session_.stops_again_within());
    for (int round = 0; round < 600; ++round) {
        ASSERT_TRUE(same_settings(session_.settings_job_left(), session_.settings_before()))
            << "stopped in the wait's own settings, in round " << round;
        send_close_together(SIGCONT, SIGTSTP, round);
        ASSERT_TRUE(session_.stops_again_within()) << "round " << round;
    }
    session_.send_signal(SIGCONT);
    EXPECT_TRUE(ends_at_key(session_));
}

TEST_F(SignalBurst, AContinueRightAfterAStopIsKept)
{
    for (int round = 0; round < 300; ++round) {
        send_close_together(SIGTSTP, SIGCONT, round);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            const char state = session_.process_state();
            ASSERT_NE(state, 'T') << "stopped for good, in round " << round;
            if (state == 'S' && !session_.signal_pending(SIGTSTP) &&
                !session_.signal_pending(SIGCONT)) {
                break;
            }
            ASSERT_LT(Clock::now(), deadline) << "state " << state;
            std::this_thread::sleep_for(100us);
        }
    }
    EXPECT_TRUE(ends_at_key(session_));
}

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
    TerminalSession session(program_command);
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
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Srednia, TerminalAfterSignalInDialogue,
                         testing::Values(DialogueEnding{"sigterm", SIGTERM},
                                         DialogueEnding{"sighup", SIGHUP},
                                         DialogueEnding{"ctrl_c_typed", SIGINT, "\x03"},
                                         DialogueEnding{"ctrl_backslash_typed", SIGQUIT, "\x1c"}),
                         [](const testing::TestParamInfo<DialogueEnding>& row) {
                             return row.param.name;
                         });

struct Stop {
    int signal_number;
    // Whether the program can put the terminal back before it stops: not for SIGSTOP, which
    // cannot be caught.
    bool caught;
};

void PrintTo(const Stop& stop, std::ostream* out)
{
    *out << sigabbrev_np(stop.signal_number);
}

class StoppedDuringTheWait : public testing::TestWithParam<Stop> {};

TEST_P(StoppedDuringTheWait, WaitsInItsOwnSettingsAgainOnceInTheForeground)
{
    const Stop& stop = GetParam();
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));

    // Stopped and continued once, then again: the stop's handling holds each time.
    for (int stops = 1; stops <= 3; ++stops) {
        session.send_signal(stop.signal_number);
        ASSERT_TRUE(session.stopped_within(true));
        if (stop.caught) {
            EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()))
                << "stop " << stops << " left the terminal in the wait's settings";
        }
        session.bring_to_foreground();
        // Once the shell has continued it: until then the terminal may still hold the settings
        // that SIGSTOP left, and a key typed then would be discarded when the wait takes the
        // terminal again.
        ASSERT_TRUE(session.stopped_within(false));
        ASSERT_TRUE(session.signal_taken(SIGCONT));
        ASSERT_TRUE(in_the_waits_settings(session)) << "continued in the terminal's own settings";
    }
    EXPECT_TRUE(ends_at_key(session));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed";
}

INSTANTIATE_TEST_SUITE_P(Srednia, StoppedDuringTheWait,
                         testing::Values(Stop{SIGTSTP, true}, Stop{SIGSTOP, false}),
                         [](const testing::TestParamInfo<Stop>& row) {
                             return std::string(sigabbrev_np(row.param.signal_number));
                         });

TEST_P(StoppedDuringTheWait, PutsBackTheSettingsChangedAtTheShellMeanwhile)
{
    const Stop& stop = GetParam();
    // `stty intr ^G`, and `stty -ixon`, which changes what the wait changes too.
    for (const bool interrupt_key : {true, false}) {
        SCOPED_TRACE(interrupt_key ? "stty intr ^G" : "stty -ixon");
        TerminalSession session(program_command);
        ASSERT_TRUE(reaches_the_wait(session));
        session.send_signal(stop.signal_number);
        ASSERT_TRUE(session.stopped_within(true));

        if (interrupt_key) {
            session.change_interrupt_key_at_prompt();
        }
        else {
            session.turn_off_flow_control_at_prompt();
        }
        session.bring_to_foreground();
        ASSERT_TRUE(session.stopped_within(false));
        ASSERT_TRUE(session.signal_taken(SIGCONT));
        ASSERT_TRUE(in_the_waits_settings(session)) << "continued in the shell's settings";
        session.type("q");
        EXPECT_TRUE(exited_with(session.status_within(10s), 0));
        const termios& left = session.settings_job_left();
        EXPECT_TRUE(interrupt_key ? left.c_cc[VINTR] == TerminalSession::changed_interrupt_key
                                  : (left.c_iflag & IXON) == 0)
            << "put back the settings from before the stop";
        EXPECT_NE(left.c_lflag & ECHO, 0U);
    }
}

// Stopped at the wait, then continued in the background (`bg`), where its read of the terminal
// stops it again, as job control has it.
class ContinuedInTheBackground : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(reaches_the_wait(session_));
        session_.send_signal(SIGTSTP);
        ASSERT_TRUE(session_.stopped_within(true));
        session_.continue_in_background();
        ASSERT_TRUE(session_.stopped_within(false));
        ASSERT_TRUE(session_.stopped_within(true)) << "waiting for a key from the background";
    }

    TerminalSession session_{program_command};
};

TEST_F(ContinuedInTheBackground, LeavesTheShellsTerminalAlone)
{
    EXPECT_TRUE(same_settings(session_.settings_job_left(),
                              TerminalSession::prompt_settings(session_.settings_before())))
        << "changed the settings of the shell at its prompt";
    session_.bring_to_foreground();
    ASSERT_TRUE(session_.stopped_within(false));
    EXPECT_TRUE(ends_at_key(session_));
}

TEST_F(ContinuedInTheBackground, KilledThereLeavesTheForegroundProgramsSettings)
{
    ASSERT_TRUE(session_.runs_foreground_program());
    session_.kill_job(SIGTERM);
    const auto status = session_.status_within(10s);
    ASSERT_TRUE(status) << "still stopped after the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_TRUE(same_settings(session_.settings_job_left(),
                              TerminalSession::program_settings(session_.settings_before())))
        << "put back settings over those of the program in the foreground";
}

// `srednia < grades.txt &` at an interactive shell: the job writes its result to the terminal,
// and stops at the closing wait, where it would read the terminal from the background.
const Job background_run{.background = true, .piped_input = "1 5\n"};

class StoppedBackgroundRun : public testing::TestWithParam<int> {};

TEST_P(StoppedBackgroundRun, EndsWhenKilledAndLeavesTheForegroundProgramsSettings)
{
    TerminalSession session(program_command, background_run);
    ASSERT_TRUE(session.stopped_within(true)) << "the background run did not stop at the wait";
    ASSERT_TRUE(session.runs_foreground_program());
    session.kill_job(GetParam());
    const auto status = session.status_within(10s);
    ASSERT_TRUE(status) << "still stopped after the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam());
    EXPECT_TRUE(same_settings(session.settings_job_left(),
                              TerminalSession::program_settings(session.settings_before())))
        << "put back settings over those of the program in the foreground";
}

INSTANTIATE_TEST_SUITE_P(Srednia, StoppedBackgroundRun,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(sigabbrev_np(row.param));
                         });

TEST(Terminal, BackgroundRunWaitsForAKeyOnceInTheForeground)
{
    // Started while the shell is at its prompt, in its line editor's settings; brought to the
    // foreground in the terminal's own, which it puts back.
    TerminalSession session(program_command, background_run);
    ASSERT_TRUE(session.stopped_within(true));
    session.bring_to_foreground();
    ASSERT_TRUE(session.stopped_within(false));
    EXPECT_TRUE(ends_at_key(session))
        << "put back the settings of the shell's prompt, found from the background";
}

TEST(Terminal, BackgroundRunThatCannotStopEndsWithoutAKey)
{
    // With SIGTTIN ignored, nothing can bring it to the foreground for the key.
    Job job = background_run;
    job.ignored_signals = {SIGTTIN};
    TerminalSession session(program_command, job);
    EXPECT_TRUE(exited_with(session.status_within(10s), 0)) << "waiting for a key it cannot read";
    EXPECT_TRUE(same_settings(session.settings_job_left(),
                              TerminalSession::prompt_settings(session.settings_before())))
        << "changed the settings of the shell at its prompt";
}

TEST(Terminal, InAWindowOfItsOwnAStopThatCannotComeLeavesTheWaitAsItWas)
{
    // The system discards the stop: the wait takes the terminal again, instead of waiting on in
    // line mode, with echo.
    TerminalSession session(program_command, Job{.window_of_its_own = true});
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(SIGTSTP);
    ASSERT_TRUE(session.signal_taken(SIGTSTP));
    ASSERT_TRUE(in_the_waits_settings(session)) << "waits on in the terminal's own settings";
    EXPECT_TRUE(ends_at_key(session));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed";
}

TEST(Terminal, StopsWithoutDescriptorsToSpare)
{
    // With four descriptors at most, the terminal takes the last for the wait, and the stop and
    // continue cannot be taken by the wait itself: a stop still stops it, as by default.
    TerminalSession session(program_command, Job{.descriptor_limit = 4});
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(SIGTSTP);
    EXPECT_TRUE(session.stopped_within(true)) << "a stop did not stop it";
}

TEST(Terminal, RunsOnAStackOf64KiB)
{
    TerminalSession session(program_command, Job{.stack_limit_kib = 64});
    session.type("3 5 4 4\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 3: Twoja srednia to: 4.33333\r\n"));
    EXPECT_TRUE(ends_at_key(session));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    program_command = command_after_double_dash(argc, argv);
    return RUN_ALL_TESTS();
}
