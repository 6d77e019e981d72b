// The program at a real terminal: a pseudo-terminal, driven the way a user types at it.
//
//   terminal_test -- PROGRAM

#include "run_program.hpp"
#include "terminal_session.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Call = TerminalSession::Call;
using texts::at_terminal;

// The program under test.
const std::vector<std::string>& program_command = program_under_test().command;

// After a key, the wait ends once the terminal has been quiet this long, and at the latest this
// long after the key, as the manual page gives them.
constexpr auto quiet_gap = 100ms;
constexpr auto discard_limit = 1s;

// Whether the terminal is in the wait's settings now, without waiting for them.
bool in_the_waits_settings(const TerminalSession& session)
{
    return session.waits_for_key(0ms);
}

// Types a dialogue of one grade, and waits for its result and for the closing wait. The wait
// takes the terminal before it polls it: its settings are checked as soon as it polls.
testing::AssertionResult reaches_the_wait(TerminalSession& session)
{
    session.type("1 5\r");
    if (auto shown = session.shows(at_terminal(texts::result("5"))); !shown) {
        return shown;
    }
    if (!session.asleep_in(Call::poll)) {
        return testing::AssertionFailure() << "no wait for a key after the result";
    }
    if (!in_the_waits_settings(session)) {
        return testing::AssertionFailure() << "waits with line editing, echo or signal keys on";
    }
    return testing::AssertionSuccess();
}

// The share of a processor that the program uses over a second: none, for a program asleep,
// whatever else the machine is doing; a program that spins takes all that it is given. Nothing
// when it has gone by then.
std::optional<double> processor_share_over_a_second(const TerminalSession& session)
{
    const auto used_before = session.processor_time();
    const auto start = Clock::now();
    std::this_thread::sleep_for(1s);
    const auto used_after = session.processor_time();
    // cppcheck-suppress knownConditionTrueFalse ; two reads of /proc, a second apart
    if (!used_before || !used_after) {
        return std::nullopt;
    }
    const std::chrono::duration<double> used = *used_after - *used_before;
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return used / elapsed;
}
constexpr double asleep = 0.05;

TEST(Terminal, ShowsEachPromptBeforeWaitingAndWaitsForAKeyAfterTheResult)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows(texts::count_prompt));
    EXPECT_TRUE(session.asleep_in(Call::read)) << "not waiting for the count";
    // Each answer as the terminal echoes it, once.
    session.type("2\r");
    ASSERT_TRUE(session.shows(texts::grade_prompt(1)));
    EXPECT_EQ(session.skipped_on_screen(), "2\r\n");
    EXPECT_TRUE(session.asleep_in(Call::read)) << "not waiting for the grade";
    session.type("4\r");
    ASSERT_TRUE(session.shows(texts::grade_prompt(2)));
    EXPECT_EQ(session.skipped_on_screen(), "4\r\n");
    session.type("5\r");
    ASSERT_TRUE(session.shows(at_terminal(texts::result("4.5"))));
    EXPECT_EQ(session.skipped_on_screen(), "5\r\n");

    EXPECT_TRUE(session.asleep_in(Call::poll)) << "ended without waiting for a key";
    EXPECT_TRUE(ends_at_key(session));
    EXPECT_EQ(session.rest_of_screen(), "") << "the key was echoed, or something followed it";
}

TEST(Terminal, KeysTypedAheadDoNotEndTheWait)
{
    TerminalSession session(program_command);
    // All typed before the program reads anything: the rest is still pending when the wait begins.
    session.type("1 5\rabc\rdef");
    ASSERT_TRUE(session.shows(at_terminal(texts::result("5"))));
    ASSERT_TRUE(session.waits_for_key());
    EXPECT_TRUE(session.asleep_in(Call::poll) && session.poll_timeout() == -1)
        << "type-ahead began the key";
    EXPECT_TRUE(ends_at_key(session, "x"));
}

TEST(Terminal, AsksAgainForABadGrade)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows(texts::count_prompt));
    session.type("1\r");
    ASSERT_TRUE(session.shows(texts::grade_prompt(1)));
    session.type("4,5\r");
    ASSERT_TRUE(session.shows("4,5\r\n" + at_terminal(texts::bad_grade) + texts::grade_prompt(1)));
    session.type("4.5\r");
    ASSERT_TRUE(session.shows(at_terminal(texts::result("4.5"))));
    EXPECT_TRUE(ends_at_key(session, " "));
}

// Ctrl-D right after the prompt: the end of input, and a wait for a key all the same.
struct EndOfInput {
    std::string name;
    Job job;
    std::string on_screen; // after the prompt
};

void PrintTo(const EndOfInput& row, std::ostream* out)
{
    *out << row.name;
}

class EndOfTypedInput : public testing::TestWithParam<EndOfInput> {};

TEST_P(EndOfTypedInput, GivesItsMessageAndWaitsForAKey)
{
    const EndOfInput& row = GetParam();
    TerminalSession session(program_command, row.job);
    ASSERT_TRUE(session.shows(texts::count_prompt));
    session.type("\x04");
    ASSERT_TRUE(session.waits_for_key());
    ASSERT_TRUE(session.asleep_in(Call::poll));
    EXPECT_EQ(session.rest_of_screen(), row.on_screen);
    if (row.job.standard_error_apart) {
        EXPECT_TRUE(session.standard_error().shows(texts::no_input));
    }
    EXPECT_TRUE(ends_at_key(session, "x", 1));
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, EndOfTypedInput,
    testing::Values(
        // On a line of its own, not stuck to the prompt.
        EndOfInput{"message_on_the_terminal", {}, "\r\n" + at_terminal(texts::no_input)},
        // srednia 2> errors.txt: nothing of it on the terminal.
        EndOfInput{"message_elsewhere", {.standard_error_apart = true}, ""}),
    [](const testing::TestParamInfo<EndOfInput>& row) { return row.param.name; });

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
    const Folder folder;
    if (!row.input_file.empty()) {
        job.standard_input_file = folder.write("grades.txt", row.input_file);
    }
    TerminalSession session(program_command, job);
    session.type(row.typed);
    ASSERT_TRUE(session.standard_output().shows(texts::result("4.5")));
    EXPECT_TRUE(exited_with(session.status_within(10s), 0)) << "waited for a key";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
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
    EXPECT_EQ(session.rest_of_screen(), at_terminal(texts::no_input));
    EXPECT_TRUE(session.standard_output().shows(texts::count_prompt));
}

TEST(Terminal, AFileNamedOnTheCommandLineGivesTheMeanAndWaitsAsAWindowOpenedForItNeeds)
{
    // As Explorer starts srednia.exe for a file dropped on it; and a file that cannot be read.
    const Folder folder;
    const std::string file = folder.write("oceny.txt", "2\n4\n5\n");
    for (const std::string& name : {file, file + ".brak"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> command = program_command;
        command.push_back(name);
        TerminalSession session(command);
        const bool readable = name == file;
        ASSERT_TRUE(session.shows(
            at_terminal(readable ? texts::count_prompt + "2\n" + texts::grade_prompt(1) + "4\n" +
                                       texts::grade_prompt(2) + "5\n" + texts::result("4.5")
                                 : texts::file_problem(name, texts::FileProblem::no_such_file))));
        ASSERT_TRUE(session.asleep_in(Call::poll)) << "no wait for a key";
        EXPECT_TRUE(ends_at_key(session, "q", readable ? 0 : 1));
    }
}

// Answers from a file, with the screen the terminal: each is shown after its prompt, as if it had
// been typed, and after a bad one the rest of its line.
struct AnswersFromAFile {
    std::string name;
    std::string file;
    bool named = false; // on the command line, or else as standard input
    std::string screen;
};

void PrintTo(const AnswersFromAFile& row, std::ostream* out)
{
    *out << row.name;
}

class ScreenOfAnswersFromAFile : public testing::TestWithParam<AnswersFromAFile> {};

TEST_P(ScreenOfAnswersFromAFile, ReadsAsTheTypedDialogue)
{
    const AnswersFromAFile& row = GetParam();
    const Folder folder;
    const std::string file = folder.write("oceny.txt", row.file);
    std::vector<std::string> command = program_command;
    Job job;
    if (row.named) {
        command.push_back(file);
    }
    else {
        job.standard_input_file = file;
    }
    TerminalSession session(command, job);
    ASSERT_TRUE(session.asleep_in(Call::poll)) << "no wait for a key";
    EXPECT_TRUE(ends_at_key(session));
    EXPECT_EQ(session.rest_of_screen(), at_terminal(row.screen));
}

const std::string screen_of_three_grades =
    texts::count_prompt + "3\n" + texts::grade_prompt(1) + "5\n" + texts::grade_prompt(2) +
    "4,5\n" + texts::bad_grade + texts::grade_prompt(2) + "4\n" + texts::grade_prompt(3) + "4\n" +
    texts::result("4.33333");

INSTANTIATE_TEST_SUITE_P(
    Srednia, ScreenOfAnswersFromAFile,
    testing::Values(AnswersFromAFile{"on_standard_input", "3\n5\n4,5\n4\n4\n", false,
                                     screen_of_three_grades},
                    AnswersFromAFile{"named", "3\n5\n4,5\n4\n4\n", true, screen_of_three_grades},
                    // As Notepad saves it.
                    AnswersFromAFile{"with_a_byte_order_mark_and_crlf",
                                     "\xef\xbb\xbf"
                                     "3\r\n5\r\n4,5\r\n4\r\n4\r\n",
                                     true, screen_of_three_grades},
                    // The rest of a bad line, and its escape sequence as text that does nothing.
                    AnswersFromAFile{"bad_line_with_an_escape", "1\n\x1b[2J4,5 3\n4\n", false,
                                     texts::count_prompt + "1\n" + texts::grade_prompt(1) +
                                         "?[2J4,5 3\n" + texts::bad_grade + texts::grade_prompt(1) +
                                         "4\n" + texts::result("4")}),
    [](const testing::TestParamInfo<AnswersFromAFile>& row) { return row.param.name; });

// A signal that ends the program, at its closing wait or in the dialogue before it; sent, or
// typed at the prompt.
struct Ending {
    std::string name;
    int signal_number;
    bool at_the_wait = true;
    std::string typed = {};
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class EndedBySignal : public testing::TestWithParam<Ending> {};

TEST_P(EndedBySignal, LeavesTheTerminalAsItWasAndItsStatusNamesTheSignal)
{
    const Ending& ending = GetParam();
    TerminalSession session(program_command);
    if (ending.at_the_wait) {
        ASSERT_TRUE(reaches_the_wait(session));
    }
    else {
        session.type("2\r");
        ASSERT_TRUE(session.shows(texts::grade_prompt(1)));
    }
    if (ending.typed.empty()) {
        session.send_signal(ending.signal_number);
    }
    else {
        session.type(ending.typed);
    }
    const auto status = session.status_within(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == ending.signal_number)
        << "the signal's own ending was lost";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

// Every kind of signal that ends the process, with a core dump or without.
INSTANTIATE_TEST_SUITE_P(
    Srednia, EndedBySignal,
    testing::Values(Ending{"sigterm", SIGTERM}, Ending{"sighup", SIGHUP}, Ending{"sigint", SIGINT},
                    Ending{"sigquit", SIGQUIT}, Ending{"sigusr1", SIGUSR1},
                    Ending{"sigusr2", SIGUSR2}, Ending{"sigalrm", SIGALRM},
                    Ending{"sigabrt", SIGABRT}, Ending{"sigsegv", SIGSEGV},
                    Ending{"sigxcpu", SIGXCPU}, Ending{"realtime_signal", SIGRTMIN + 1},
                    Ending{"sigterm_in_the_dialogue", SIGTERM, false},
                    Ending{"sighup_in_the_dialogue", SIGHUP, false},
                    Ending{"ctrl_c_in_the_dialogue", SIGINT, false, "\x03"},
                    Ending{"ctrl_backslash_in_the_dialogue", SIGQUIT, false, "\x1c"}),
    [](const testing::TestParamInfo<Ending>& row) { return row.param.name; });

TEST(Terminal, WaitsOnThroughAWindowResize)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    session.resize();
    ASSERT_TRUE(session.signal_taken(SIGWINCH));
    ASSERT_TRUE(in_the_waits_settings(session)) << "the resize put the terminal back";
    EXPECT_TRUE(ends_at_key(session));
}

// Writes text to the terminal as a terminal writes a key or a paste: in pieces, with a pause
// between them; with keep_on, over and over until finished.
class Typist {
  public:
    Typist(const TerminalSession& session, std::vector<std::string> pieces,
           std::chrono::milliseconds pause, bool keep_on = false)
        : writer_([this, &session, pieces = std::move(pieces), pause, keep_on] {
              std::optional<Clock::time_point> last_started;
              do {
                  for (std::size_t at = 0; at < pieces.size() && !stop_; ++at) {
                      if (at > 0 || keep_on) {
                          std::this_thread::sleep_for(pause);
                      }
                      const auto started = Clock::now();
                      const bool taken = session.try_type(pieces[at], 2s);
                      // From the start of one write to the end of the next: at least the time
                      // the terminal went without input between them.
                      if (last_started) {
                          longest_gap_ = std::max(longest_gap_, Clock::now() - *last_started);
                      }
                      last_started = started;
                      last_write_started_ = started;
                      if (!taken) {
                          return;
                      }
                  }
              } while (keep_on && !stop_);
          })
    {
    }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;
    ~Typist() { finish(); }

    // Once all is written, or it is finished early: the longest the terminal may have gone
    // without input between two pieces.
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
    // Once all is written: when the last write began, before which the program cannot have read
    // its bytes.
    [[nodiscard]] Clock::time_point last_write_started() const { return last_write_started_; }

  private:
    std::atomic<bool> stop_{false};
    Clock::duration longest_gap_{};
    Clock::time_point last_write_started_{};
    std::thread writer_;
};

// A key, or a paste, at the closing wait: written in pieces with pauses shorter than the quiet
// gap, as a terminal, a slow link or a paste delivers it.
struct Keys {
    std::string name;
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{};
};

void PrintTo(const Keys& keys, std::ostream* out)
{
    *out << keys.name;
}

std::vector<std::string> lines_to_paste(std::size_t size, std::size_t piece)
{
    std::string paste;
    for (int line = 0; paste.size() < size; ++line) {
        paste += "echo " + std::to_string(line) + " >> ran.txt\r";
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < paste.size(); at += piece) {
        pieces.push_back(paste.substr(at, piece));
    }
    return pieces;
}

class KeysAtTheWait : public testing::TestWithParam<Keys> {};

TEST_P(KeysAtTheWait, EndItWithNothingLeftForTheShell)
{
    const Keys& keys = GetParam();
    // A round in which the writer went three quarters of the quiet gap or more without writing
    // says nothing: the wait may rightly have taken the key to be over.
    for (int round = 0; round < 5; ++round) {
        TerminalSession session(program_command);
        ASSERT_TRUE(reaches_the_wait(session));
        Typist typist(session, keys.pieces, keys.pause);
        typist.wait_until_written();
        const auto status = session.status_within(10s);
        const auto ended_after = Clock::now() - typist.last_write_started();
        if (typist.finish() >= quiet_gap * 3 / 4) {
            continue;
        }
        EXPECT_TRUE(exited_with(status, 0));
        EXPECT_GE(ended_after, quiet_gap) << "ended before the terminal had been quiet";
        EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
        EXPECT_EQ(session.pending_input(), "") << "some of it was left for the shell";
        EXPECT_EQ(session.rest_of_screen(), "") << "some of it was echoed";
        return;
    }
    GTEST_SKIP() << "the machine was too busy to write without a pause, five times";
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, KeysAtTheWait,
    testing::Values(
        // Typed at once: Ctrl-C, Ctrl-Z and the like are keys like any other.
        Keys{"plain_key", {"q"}}, Keys{"enter", {"\r"}}, Keys{"ctrl_c", {"\x03"}},
        Keys{"ctrl_backslash", {"\x1c"}}, Keys{"ctrl_z", {"\x1a"}}, Keys{"ctrl_s", {"\x13"}},
        Keys{"escape", {"\x1b"}}, Keys{"arrow_up", {"\x1b[A"}},
        Keys{"function_key_f5", {"\x1b[15~"}}, Keys{"polish_a", {"\xc4\x85"}},
        Keys{"emoji", {"\xf0\x9f\x98\x80"}}, Keys{"mouse_click", {"\x1b[M !!"}},
        // In pieces, as over a slow link.
        Keys{"arrow_up_in_pieces_30ms_apart", {"\x1b", "[", "A"}, 30ms},
        Keys{"polish_z_in_pieces_50ms_apart", {"\xc5", "\xbc"}, 50ms},
        // A paste, as a terminal writes one, and one with pauses shorter than the quiet gap.
        Keys{"paste", lines_to_paste(23'000, 1024), 5ms},
        Keys{"paste_with_pauses", lines_to_paste(3'000, 1000), 40ms}),
    [](const testing::TestParamInfo<Keys>& row) { return row.param.name; });

TEST(Terminal, ALoneEscapeEndsTheWaitOnceTheTerminalHasBeenQuietForTheGap)
{
    // Seen in the timeout of the wait's poll once the key has come; a round in which the program
    // had ended before the test could look says nothing.
    for (int round = 0; round < 5; ++round) {
        TerminalSession session(program_command);
        ASSERT_TRUE(reaches_the_wait(session));
        const auto typed = Clock::now();
        session.type("\x1b");
        std::optional<int> timeout;
        while (!timeout && !session.status_within(1ms)) {
            if (const std::optional<int> now = session.poll_timeout(); now && *now >= 0) {
                timeout = now;
            }
        }
        EXPECT_TRUE(exited_with(session.status_within(10s), 0));
        EXPECT_GE(Clock::now() - typed, quiet_gap) << "ended before the terminal had been quiet";
        if (timeout) {
            EXPECT_LE(*timeout, quiet_gap.count()) << "waits longer than the gap for more";
            return;
        }
    }
    GTEST_SKIP() << "the machine was too busy to see the program wait, five times";
}

TEST(Terminal, AKeyAfterAPauseLongerThanTheGapIsTheShells)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    session.type("echo ");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0)) << "still waiting after the pause";
    session.type("ran");
    EXPECT_EQ(session.pending_input(), "ran");
}

TEST(Terminal, ATerminalThatKeepsSendingCannotKeepTheProgram)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(reaches_the_wait(session));
    const auto start = Clock::now();
    Typist sending(session, {"x"}, 5ms, true);
    // Well below what a busy machine could stretch the limit to: a limit of several seconds fails.
    const auto status = session.status_within(discard_limit * 3);
    const auto ended_after = Clock::now() - start;
    EXPECT_TRUE(exited_with(status, 0)) << "still waiting three times the limit after the key";
    // What the terminal sends after the end is the shell's.
    std::string for_the_shell;
    for (const auto deadline = Clock::now() + std::chrono::seconds(10);
         for_the_shell.empty() && Clock::now() < deadline;) {
        std::this_thread::sleep_for(1ms);
        for_the_shell = session.pending_input();
    }
    EXPECT_NE(for_the_shell, "") << "still discarding after the end";
    const auto longest_gap = sending.finish();
    if (longest_gap < quiet_gap * 3 / 4) {
        EXPECT_GE(ended_after, discard_limit) << "ended while the terminal kept sending";
    }
}

TEST(Terminal, APasteQueuedWhileStoppedLeavesNothingForTheShell)
{
    // All in the terminal's queue before the wait reads any of it: the program is stopped while
    // it is typed, and its parent leaves the terminal in the wait's settings.
    TerminalSession session(program_command, Job{.without_job_control = true});
    ASSERT_TRUE(reaches_the_wait(session));
    session.send_signal(SIGSTOP);
    ASSERT_TRUE(session.stopped_within(true));
    const std::string paste(2000, 'x');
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
    ASSERT_TRUE(session.shows(at_terminal(texts::result("5"))));
    ASSERT_TRUE(session.waits_for_key());
    const std::optional<double> share = processor_share_over_a_second(session);
    ASSERT_TRUE(share) << "ended without a key";
    EXPECT_LT(*share, asleep) << "busy while it waits";
    EXPECT_TRUE(ends_at_key(session));
}

TEST(Terminal, EndsWhenTheTerminalHangsUpWithTheHangUpIgnored)
{
    // As under nohup, where the terminal's window is closed: there is no key to come.
    TerminalSession session(program_command, Job{.ignored_signals = {SIGHUP}});
    ASSERT_TRUE(reaches_the_wait(session));
    session.hang_up();
    // Ended at once, or asleep until it ends: never reading the hung-up terminal over and over.
    const std::optional<double> share = processor_share_over_a_second(session);
    EXPECT_TRUE(!share || *share < asleep) << "spins after the hang-up";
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
    ASSERT_TRUE(session.shows(at_terminal(texts::no_input)));
    EXPECT_TRUE(ends_at_key(session, "q", 1));
}

TEST(Terminal, WaitsForAKeyWhateverTheTerminalsReadingSettings)
{
    // After `stty min 0` at the shell, a read of the terminal answers at once, with nothing.
    TerminalSession session(program_command,
                            Job{.stty = [](termios& settings) { settings.c_cc[VMIN] = 0; }});
    ASSERT_TRUE(reaches_the_wait(session));
    EXPECT_TRUE(session.poll_timeout() == -1) << "not waiting for a key";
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

TEST_P(StoppedDuringTheWait, PutsBackTheSettingsChangedAtTheShellMeanwhile)
{
    const Stop& stop = GetParam();
    // `stty intr ^G`, and `stty -ixon`, which changes what the wait changes too; and `stty intr ^G`
    // under dash, which leaves the wait's own settings at its prompt after SIGSTOP, where the
    // change is made to them.
    const struct {
        const char* name;
        Job job;
        bool interrupt_key;
    } changes[] = {{"stty intr ^G", {}, true},
                   {"stty -ixon", {}, false},
                   {"stty intr ^G under dash", {.dash_like_shell = true}, true}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        const bool interrupt_key = change.interrupt_key;
        TerminalSession session(program_command, change.job);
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
        const tcflag_t undone = ECHO | ICANON | ISIG;
        EXPECT_EQ(left.c_lflag & undone, undone) << "echo, line editing or signal keys left off";
    }
}

INSTANTIATE_TEST_SUITE_P(Srednia, StoppedDuringTheWait,
                         testing::Values(Stop{SIGTSTP, true}, Stop{SIGSTOP, false}),
                         [](const testing::TestParamInfo<Stop>& row) {
                             return std::string(sigabbrev_np(row.param.signal_number));
                         });

// A run in the background at its closing wait, where its read of the terminal stops it, as job
// control has it: `srednia < grades.txt &` at an interactive shell, or a run stopped at the wait
// and continued with `bg`.
const Job background_run{.background = true, .piped_input = "1 5\n"};

struct InTheBackground {
    std::string name;
    bool continued_there = false; // or started there
    // Sent once it is stopped there, with a program of the shell's in the foreground; or none, for
    // the wait brought to the foreground, and a key.
    int signal_number = 0;
    // Run with SIGTTIN ignored, so that nothing can stop it there for the shell to bring it to
    // the foreground: it ends without a key.
    bool cannot_stop = false;
    // What stops a run at the wait before it is continued there. SIGSTOP cannot be caught, and
    // leaves the wait with settings to put back, which it must not do from the background.
    int stop_signal = SIGTSTP;
};

void PrintTo(const InTheBackground& row, std::ostream* out)
{
    *out << row.name;
}

class WaitInTheBackground : public testing::TestWithParam<InTheBackground> {};

TEST_P(WaitInTheBackground, WaitsOnlyInTheForegroundAndLeavesOtherProgramsSettingsAlone)
{
    const InTheBackground& row = GetParam();
    Job job = row.continued_there ? Job{} : background_run;
    if (row.cannot_stop) {
        job.ignored_signals = {SIGTTIN};
    }
    TerminalSession session(program_command, job);
    if (row.continued_there) {
        ASSERT_TRUE(reaches_the_wait(session));
        session.send_signal(row.stop_signal);
        ASSERT_TRUE(session.stopped_within(true));
        session.continue_in_background();
        ASSERT_TRUE(session.stopped_within(false));
    }
    if (row.cannot_stop) {
        EXPECT_TRUE(exited_with(session.status_within(10s), 0))
            << "waiting for a key it cannot read";
    }
    ASSERT_TRUE(row.cannot_stop || session.stopped_within(true)) << "did not stop at the wait";
    EXPECT_TRUE(same_settings(session.settings_job_left(),
                              TerminalSession::prompt_settings(session.settings_before())))
        << "changed the settings of the shell at its prompt";
    if (row.cannot_stop) {
        return;
    }
    if (row.signal_number == 0) {
        // Brought to the foreground in the terminal's own settings, which it puts back: not
        // those of the shell's prompt, found from the background.
        session.bring_to_foreground();
        ASSERT_TRUE(session.stopped_within(false));
        EXPECT_TRUE(ends_at_key(session));
        return;
    }
    ASSERT_TRUE(session.runs_foreground_program());
    session.kill_job(row.signal_number);
    const auto status = session.status_within(10s);
    ASSERT_TRUE(status) << "still stopped after the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.signal_number);
    EXPECT_TRUE(same_settings(session.settings_job_left(),
                              TerminalSession::program_settings(session.settings_before())))
        << "put back settings over those of the program in the foreground";
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, WaitInTheBackground,
    testing::Values(InTheBackground{"started_there_then_fg"},
                    InTheBackground{"started_there_then_sigterm", false, SIGTERM},
                    InTheBackground{"started_there_then_sighup", false, SIGHUP},
                    InTheBackground{"started_there_then_sigint", false, SIGINT},
                    InTheBackground{"started_there_then_sigquit", false, SIGQUIT},
                    InTheBackground{"continued_there_then_fg", true},
                    InTheBackground{"continued_there_then_sigterm", true, SIGTERM},
                    InTheBackground{"started_there_where_it_cannot_stop", false, 0, true},
                    InTheBackground{"sigstop_then_bg_where_it_cannot_stop", true, 0, true,
                                    SIGSTOP}),
    [](const testing::TestParamInfo<InTheBackground>& row) { return row.param.name; });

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

// Where the wait cannot keep the terminal safe, or has none, it does not take it: the result,
// and an end at once.
struct NoWait {
    std::string name;
    Job job;
    std::vector<std::string> before_program = {};
};

void PrintTo(const NoWait& row, std::ostream* out)
{
    *out << row.name;
}

class WithoutAWait : public testing::TestWithParam<NoWait> {};

TEST_P(WithoutAWait, EndsAtOnceLeavingTheTerminalAsItWas)
{
    const NoWait& row = GetParam();
    std::vector<std::string> command = row.before_program;
    command.insert(command.end(), program_command.begin(), program_command.end());
    TerminalSession session(command, row.job);
    session.type("1 5\r");
    ASSERT_TRUE(session.shows(at_terminal(texts::result("5"))));
    EXPECT_TRUE(exited_with(session.status_within(10s), 0)) << "waited for a key";
    EXPECT_TRUE(same_settings(session.settings_job_left(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Srednia, WithoutAWait,
    testing::Values(
        // ulimit -n 4: the terminal takes the last descriptor, and none is left to watch for the
        // signals, before which the wait would have to put the settings back.
        NoWait{"without_descriptors_to_spare", Job{.descriptor_limit = 4}},
        // setsid -w srednia: its output on the terminal, which is not its controlling terminal.
        NoWait{"without_a_controlling_terminal", Job{}, {"setsid", "-w"}}),
    [](const testing::TestParamInfo<NoWait>& row) { return row.param.name; });

TEST(Terminal, RunsOnAStackOf64KiB)
{
    TerminalSession session(program_command, Job{.stack_limit_kib = 64});
    session.type("3 5 4 4\r");
    ASSERT_TRUE(session.shows(texts::grade_prompt(3) + at_terminal(texts::result("4.33333"))));
    EXPECT_TRUE(ends_at_key(session));
}

} // namespace
