// srednia.exe at a Windows console. Wine run at a pseudo-terminal gives the program a real
// console, where the console input, FlushConsoleInputBuffer and _getch work as on Windows.
//
//   windows_console_test -- env WINEPREFIX=... wine srednia.exe
//
// Wine draws the console on the terminal with escape sequences of its own, and draws a prompt's
// trailing blank as ESC[K ESC[1C: the tests match the text before the blank. While the program
// reads the console, wine has the terminal in raw mode; keys are typed only then, as before that
// the terminal itself would echo them and turn Enter into a line feed. F-keys and Ctrl-Z do not
// arrive as they would on Windows, and are not tried. With standard input redirected from a file,
// wine's console reads no key at all, for it reads the keyboard from the same standard input: the
// wait is seen to begin, and not ended.
//
// The closing wait discards the keys typed before it, so its key must come after the discarding,
// which shows on the screen no more than the wait does. Wine's trace of its console does show it:
// "flush", then a "pending read" of keys. The trace goes where wine's standard error goes, so the
// program's standard error is given apart, to a pipe, where the program's messages come too.

#include "run_program.hpp"
#include "terminal_session.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The program under test.
const std::vector<std::string>& program_command = program_under_test().command;

// Generous, for a machine busy with other programs: waiting costs nothing where wine is quick.
constexpr auto console_step = 60s;

// As wine draws a text on the console: its line ends as CR CR LF, and without a trailing blank.
std::string drawn(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        shown += c == '\n' ? "\r\r\n" : std::string(1, c);
    }
    return shown.ends_with(' ') ? shown.substr(0, shown.size() - 1) : shown;
}

const Job at_console{.standard_error_apart = true, .environment = {"WINEDEBUG=-all,trace+console"}};

// Types the keys once the console is reading them: wine has the terminal without line editing or
// echo (and with signals from keys, which it turns into console events).
void type_at_console(const TerminalSession& session, const std::string& keys)
{
    ASSERT_TRUE(session.settings_become(
        [](const termios& now) { return (now.c_lflag & (ICANON | ECHO)) == 0; }, console_step))
        << "the console does not read the keyboard";
    session.type(keys);
}

// Waits until the closing wait has discarded the keys typed before it and waits for a new one.
testing::AssertionResult waits_for_key_at_console(TerminalSession& session)
{
    if (auto flushed = session.standard_error().shows("console_input_ioctl flush", console_step);
        !flushed) {
        return flushed << "\n(the console was not flushed)";
    }
    return session.standard_error().shows("console_input_ioctl pending read", console_step);
}

TEST(WindowsConsole, AsksAgainForABadGradeAndWaitsForAKeyAfterTheResult)
{
    TerminalSession session(program_command, at_console);
    ASSERT_TRUE(session.shows(drawn(texts::count_prompt), console_step));
    type_at_console(session, "2\r");
    ASSERT_TRUE(session.shows(drawn(texts::grade_prompt(1)), console_step));
    type_at_console(session, "4,5\r");
    ASSERT_TRUE(session.standard_error().shows(texts::at_terminal(texts::bad_grade), console_step));
    ASSERT_TRUE(session.shows("4,5\r\r\n", console_step));
    ASSERT_TRUE(session.shows(drawn(texts::grade_prompt(1)), console_step));
    type_at_console(session, "4\r");
    ASSERT_TRUE(session.shows(drawn(texts::grade_prompt(2)), console_step));
    type_at_console(session, "5\r");
    ASSERT_TRUE(session.shows(drawn(texts::result("4.5")), console_step));

    ASSERT_TRUE(waits_for_key_at_console(session));
    type_at_console(session, "q");
    EXPECT_TRUE(exited_with(session.status_within(console_step), 0));
}

TEST(WindowsConsole, KeysTypedAheadDoNotEndTheWait)
{
    TerminalSession session(program_command, at_console);
    ASSERT_TRUE(session.shows(drawn(texts::count_prompt), console_step));
    // All at once, so that the console takes them in together: the rest is in its input by the
    // time the program has read the first line, and still there when the wait begins.
    type_at_console(session, "1 5\rabc\rdef");
    ASSERT_TRUE(session.shows(drawn(texts::result("5")), console_step));
    ASSERT_TRUE(waits_for_key_at_console(session)) << "the type-ahead ended the wait";
    type_at_console(session, "x");
    EXPECT_TRUE(exited_with(session.status_within(console_step), 0));
}

// The text of the screen as wine's console draws it, without its escape sequences (ESC [, its
// parameters and final byte) and without the lines of wine's trace ("0024:trace:console:...").
std::string drawn_text(const std::string& screen)
{
    std::string text;
    for (std::size_t at = 0; at < screen.size();) {
        if (screen.compare(at, 2, "\x1b[") == 0) {
            at += 2;
            while (at < screen.size() && screen[at] >= 0x20 && screen[at] <= 0x3f) {
                ++at;
            }
            ++at; // the final byte
        }
        else if (at + 11 <= screen.size() && screen.compare(at + 4, 7, ":trace:") == 0) {
            const std::size_t line_end = screen.find('\n', at);
            at = line_end == std::string::npos ? screen.size() : line_end + 1;
        }
        else {
            text += screen[at++];
        }
    }
    return text;
}

TEST(WindowsConsole, EndOfInputFromNulIsReportedOnALineOfItsOwnAndWaits)
{
    // As `srednia.exe < NUL`: standard input is a character device but not the console, and ends
    // right after the prompt. Wine gives the program /dev/null as such a device. Its console reads
    // the keyboard from the same standard input, so that no key can end the wait here: the test
    // sees the wait begin, in wine's trace on the screen.
    TerminalSession session(program_command, Job{.standard_input_file = "/dev/null",
                                                 .environment = {"WINEDEBUG=-all,trace+console"}});
    ASSERT_TRUE(session.shows("console_input_ioctl flush", console_step));
    EXPECT_EQ(drawn_text(session.skipped_on_screen()),
              drawn(texts::count_prompt) + "\r\r\n" + drawn(texts::no_input));
    EXPECT_TRUE(session.shows("console_input_ioctl pending read", console_step))
        << "ended without waiting for a key";
}

TEST(WindowsConsole, EndOfInputWithOutputElsewhereIsTheMessageAloneWithoutAWait)
{
    // srednia.exe < NUL > mean.txt: no prompt on the console for the message to follow.
    TerminalSession session(program_command,
                            Job{.standard_output_apart = true, .standard_input_file = "/dev/null"});
    EXPECT_TRUE(exited_with(session.status_within(console_step), 1)) << "waited for a key";
    EXPECT_EQ(drawn_text(session.rest_of_screen()), drawn(texts::no_input));
    EXPECT_TRUE(session.standard_output().shows(texts::count_prompt, console_step));
    EXPECT_EQ(session.standard_output().rest(), "");
}

TEST(WindowsConsole, TypedWithOutputElsewhereEndsWithoutAWait)
{
    // srednia.exe | more, typed at the console: nothing of the program's is on it to be read.
    TerminalSession session(program_command, Job{.standard_output_apart = true});
    type_at_console(session, "2 4 5\r");
    ASSERT_TRUE(session.standard_output().shows(texts::count_prompt + texts::grade_prompt(1) +
                                                    texts::grade_prompt(2) +
                                                    texts::at_terminal(texts::result("4.5")),
                                                console_step));
    EXPECT_TRUE(exited_with(session.status_within(console_step), 0)) << "waited for a key";
}

TEST(WindowsConsole, AFileNamedOnTheCommandLineGivesTheMeanAndWaitsForAKey)
{
    // As Explorer starts srednia.exe for a file dropped on it: the console is a window of its own.
    const Folder folder;
    std::vector<std::string> command = program_command;
    command.push_back(folder.write("oceny.txt", "1\r\n5\r\n"));
    TerminalSession session(command, at_console);
    ASSERT_TRUE(waits_for_key_at_console(session));
    const std::string result = texts::result("5");
    EXPECT_NE(drawn_text(session.rest_of_screen()).find(result.substr(0, result.size() - 1)),
              std::string::npos);
    type_at_console(session, "q");
    EXPECT_TRUE(exited_with(session.status_within(console_step), 0));
}

struct WaitEnding {
    std::string name;
    std::string key;
};

void PrintTo(const WaitEnding& ending, std::ostream* out)
{
    *out << ending.name;
}

class WindowsConsoleWait : public testing::TestWithParam<WaitEnding> {};

TEST_P(WindowsConsoleWait, EndsAtAKeyWithStatus0)
{
    const WaitEnding& ending = GetParam();
    TerminalSession session(program_command, at_console);
    ASSERT_TRUE(session.shows(drawn(texts::count_prompt), console_step));
    type_at_console(session, "1 5\r");
    ASSERT_TRUE(session.shows(drawn(texts::result("5")), console_step));
    ASSERT_TRUE(waits_for_key_at_console(session));
    type_at_console(session, ending.key);
    EXPECT_TRUE(exited_with(session.status_within(console_step), 0));
}

// _getch takes Ctrl-C as a key, not as a signal.
INSTANTIATE_TEST_SUITE_P(Srednia, WindowsConsoleWait,
                         testing::Values(WaitEnding{"plain_key", "q"}, WaitEnding{"ctrl_c", "\x03"},
                                         WaitEnding{"arrow_up", "\x1b[A"}),
                         [](const testing::TestParamInfo<WaitEnding>& row) {
                             return row.param.name;
                         });

} // namespace
