// The program at a real terminal: a pseudo-terminal, driven the way a user types at it.
//
//   terminal_test -- PROGRAM

#include "run_program.hpp"
#include "terminal_session.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> program_command;

constexpr auto still_waiting = 300ms;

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
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed, or something followed it";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

TEST(Terminal, KeysTypedAheadDoNotEndTheWait)
{
    TerminalSession session(program_command);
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
    TerminalSession session(program_command);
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
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen: "));
    session.type("\x04"); // Ctrl-D: the end of input, right after the prompt
    ASSERT_TRUE(session.waits_for_key());
    // On a line of its own, not stuck to the prompt.
    EXPECT_EQ(session.rest_of_screen(),
              "\r\nBrak danych wejsciowych, nie mozna obliczyc sredniej.\r\n");
    EXPECT_FALSE(session.status_within(still_waiting));
    session.type("x");
    EXPECT_TRUE(exited_with(session.status_within(10s), 1));
}

struct WaitEnding {
    std::string name;
    std::string keys;      // typed during the wait, or
    int signal_number = 0; // sent during the wait
};

void PrintTo(const WaitEnding& ending, std::ostream* out)
{
    *out << ending.name;
}

class TerminalAfterWait : public testing::TestWithParam<WaitEnding> {};

TEST_P(TerminalAfterWait, IsLeftAsItWas)
{
    const WaitEnding& ending = GetParam();
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));

    if (ending.signal_number == 0) {
        session.type(ending.keys);
        EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    }
    else {
        session.send_signal(ending.signal_number);
        const auto status = session.status_within(10s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.signal_number)
            << "the signal's own ending was lost";
    }
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
    EXPECT_EQ(session.pending_input(), "") << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, TerminalAfterWait,
    testing::Values(WaitEnding{"plain_key", "q"}, WaitEnding{"enter", "\r"},
                    WaitEnding{"ctrl_c", "\x03"}, WaitEnding{"ctrl_backslash", "\x1c"},
                    WaitEnding{"ctrl_z", "\x1a"}, WaitEnding{"ctrl_s", "\x13"},
                    WaitEnding{"arrow_up", "\x1b[A"}, WaitEnding{"function_key_f5", "\x1b[15~"},
                    WaitEnding{"escape", "\x1b"}, WaitEnding{"alt_x", "\x1bx"},
                    WaitEnding{"sigterm", "", SIGTERM}, WaitEnding{"sighup", "", SIGHUP},
                    WaitEnding{"sigint", "", SIGINT}, WaitEnding{"sigquit", "", SIGQUIT},
                    // Every other signal that ends the process, with a core dump or without.
                    WaitEnding{"sigusr1", "", SIGUSR1}, WaitEnding{"sigusr2", "", SIGUSR2},
                    WaitEnding{"sigalrm", "", SIGALRM}, WaitEnding{"sigabrt", "", SIGABRT},
                    WaitEnding{"sigsegv", "", SIGSEGV}, WaitEnding{"sigxcpu", "", SIGXCPU},
                    WaitEnding{"realtime_signal", "", SIGRTMIN + 1}),
    [](const testing::TestParamInfo<WaitEnding>& row) { return row.param.name; });

struct SplitKey {
    std::string name;
    std::vector<std::string> pieces; // of one key, each written once the one before is read
    std::chrono::milliseconds gap;   // between the pieces, as a slow link delays them
};

void PrintTo(const SplitKey& key, std::ostream* out)
{
    *out << key.name;
}

class KeyInPieces : public testing::TestWithParam<SplitKey> {};

TEST_P(KeyInPieces, EndsTheWaitWithNothingLeftForTheShell)
{
    const SplitKey& key = GetParam();
    // The wait gives up on the rest of a key after half a second. A machine so busy that the
    // test writes a piece later than that has not tried what the test is for: that round says
    // nothing, and is tried again.
    constexpr std::chrono::milliseconds too_late{400};
    for (int round = 0; round < 5; ++round) {
        TerminalSession session(program_command);
        ASSERT_TRUE(reaches_the_wait(session));
        bool in_time = true;
        auto written = std::chrono::steady_clock::now();
        for (std::size_t piece = 0; piece < key.pieces.size() && in_time; ++piece) {
            if (piece > 0) {
                ASSERT_TRUE(session.input_taken());
                std::this_thread::sleep_for(key.gap);
                in_time = std::chrono::steady_clock::now() - written < too_late;
            }
            session.type(key.pieces[piece]);
            written = std::chrono::steady_clock::now();
        }
        const auto status = session.status_within(10s);
        if (!in_time) {
            continue;
        }
        EXPECT_TRUE(exited_with(status, 0));
        EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
        EXPECT_EQ(session.pending_input(), "") << "part of the key was left for the shell";
        return;
    }
    FAIL() << "the machine was too busy to write the pieces in time, five times";
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, KeyInPieces,
    testing::Values(SplitKey{"arrow_up_escape_then_rest_5ms", {"\x1b", "[A"}, 5ms},
                    SplitKey{"arrow_up_escape_then_rest_30ms", {"\x1b", "[A"}, 30ms},
                    SplitKey{"arrow_up_byte_by_byte_5ms", {"\x1b", "[", "A"}, 5ms},
                    SplitKey{"arrow_up_byte_by_byte_30ms", {"\x1b", "[", "A"}, 30ms},
                    SplitKey{"arrow_up_final_byte_apart_30ms", {"\x1b[", "A"}, 30ms},
                    SplitKey{"function_key_f1_30ms", {"\x1b", "O", "P"}, 30ms},
                    SplitKey{"function_key_f5_30ms", {"\x1b[1", "5", "~"}, 30ms},
                    SplitKey{"alt_up_30ms", {"\x1b", "\x1b", "[A"}, 30ms},
                    SplitKey{"alt_x_30ms", {"\x1b", "x"}, 30ms}),
    [](const testing::TestParamInfo<SplitKey>& row) { return row.param.name; });

TEST(Terminal, APasteDuringTheWaitLeavesNothingForTheShell)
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

TEST(Terminal, SignalsIgnoredAtTheStartStayIgnoredDuringTheWait)
{
    TerminalSession session(program_command, Job{.ignored_signals = {SIGINT, SIGHUP}});
    ASSERT_TRUE(reaches_the_wait(session));
    // An ignored signal is discarded as it is sent, before the key is typed.
    session.send_signal(SIGINT);
    session.send_signal(SIGHUP);
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0)) << "an ignored signal ended it";
}

TEST(Terminal, WaitsForAKeyWithStandardInputClosed)
{
    // The terminal, opened for the wait, takes the lowest free descriptor: 0.
    TerminalSession session(program_command, Job{.standard_input_closed = true});
    ASSERT_TRUE(session.shows("Brak danych wejsciowych, nie mozna obliczyc sredniej.\r\n"));
    ASSERT_TRUE(session.waits_for_key()) << "ended without waiting for a key";
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 1));
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

// Signals sent by a script, faster than a user could, to a job whose parent leaves it the
// terminal when it stops.
class SignalBurst : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(reaches_the_wait(session_)); }

    // Ends the wait with a key, and checks what it leaves.
    void end_with_a_key()
    {
        ASSERT_TRUE(session_.waits_for_key());
        session_.type("q");
        EXPECT_TRUE(exited_with(session_.status_within(10s), 0));
        EXPECT_TRUE(same_settings(session_.settings_job_left(), session_.settings_before()));
    }

    // Sends the first signal, then the second a moment later: the moments range over the first
    // 100 microseconds, where the program takes the first.
    void send_close_together(int first, int second, int round) const
    {
        session_.send_signal(first);
        const auto moment = std::chrono::nanoseconds((round * 7919L) % 100'000);
        for (const auto sent = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - sent < moment;) {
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
    end_with_a_key();
}

TEST_F(SignalBurst, AContinueRightAfterAStopIsKept)
{
    int lost = 0;
    for (int round = 0; round < 300; ++round) {
        send_close_together(SIGTSTP, SIGCONT, round);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const char state = session_.process_state();
            if (state == 'T') {
                ++lost;
                session_.send_signal(SIGCONT);
                break;
            }
            if (state == 'S' && !session_.signal_pending(SIGTSTP) &&
                !session_.signal_pending(SIGCONT)) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "state " << state;
            std::this_thread::sleep_for(100us);
        }
    }
    EXPECT_LE(lost, 1) << "continues lost in 300";
    end_with_a_key();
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
        ASSERT_TRUE(session.waits_for_key()) << "continued in the terminal's own settings";
    }
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Srednia, StoppedDuringTheWait,
                         testing::Values(Stop{SIGTSTP, true}, Stop{SIGSTOP, false}),
                         [](const testing::TestParamInfo<Stop>& row) {
                             return std::string(sigabbrev_np(row.param.signal_number));
                         });

TEST_P(StoppedDuringTheWait, PutsBackTheSettingsChangedAtTheShellMeanwhile)
{
    const Stop& stop = GetParam();
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(stop.signal_number);
    ASSERT_TRUE(session.stopped_within(true));

    session.change_interrupt_key_at_prompt();
    session.bring_to_foreground();
    ASSERT_TRUE(session.stopped_within(false));
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_EQ(session.settings_job_left().c_cc[VINTR], TerminalSession::changed_interrupt_key)
        << "put back the interrupt key from before the stop";
}

TEST(Terminal, ContinuedInTheBackgroundLeavesTheShellsTerminalAlone)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(SIGTSTP);
    ASSERT_TRUE(session.stopped_within(true));

    session.continue_in_background();
    ASSERT_TRUE(session.stopped_within(false));
    // Its read of the terminal stops it again, as job control has it.
    ASSERT_TRUE(session.stopped_within(true)) << "waiting for a key from the background";
    EXPECT_TRUE(same_settings(session.settings_job_left(),
                              TerminalSession::prompt_settings(session.settings_before())))
        << "changed the settings of the shell at its prompt";

    session.bring_to_foreground();
    ASSERT_TRUE(session.stopped_within(false));
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

// `srednia < grades.txt > /dev/null &` at an interactive shell: the job stops at the closing wait,
// where it would read the terminal from the background.
const Job background_run{.background = true, .standard_input = "1 5\n"};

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
    ASSERT_TRUE(session.waits_for_key());
    session.type("q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()))
        << "put back the settings of the shell's prompt, found from the background";
}

TEST(Terminal, RunsOnAStackOf64KiB)
{
    TerminalSession session(program_command, Job{.stack_limit_kib = 64});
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
    program_command = command_after_double_dash(argc, argv);
    return RUN_ALL_TESTS();
}
