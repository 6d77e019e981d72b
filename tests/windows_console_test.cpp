// srednia.exe at a Windows console. Wine run at a pseudo-terminal gives the program a real
// console, where the console input, FlushConsoleInputBuffer and _getch work as on Windows.
//
//   windows_console_test -- env WINEPREFIX=... wine srednia.exe
//
// Wine draws the console on the terminal with escape sequences of its own, and draws a prompt's
// trailing blank as ESC[K ESC[1C: the tests match the text before the blank. While the program
// reads the console, wine has the terminal in raw mode; keys are typed only then, as before that
// the terminal itself would echo them and turn Enter into a line feed. F-keys, Ctrl-Z and
// standard input redirected from a file do not arrive as they would on Windows, and are not tried.

#include "run_program.hpp"
#include "terminal_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<std::string> program_command;

// Wine takes a while to start.
constexpr auto first_prompt = 60s;
// Long enough for the program to have begun the wait after its result line.
constexpr auto still_waiting = 1s;

// Types the keys once the console is reading them: wine has the terminal without line editing or
// echo (and with signals from keys, which it turns into console events).
void type_at_console(const TerminalSession& session, const std::string& keys)
{
    ASSERT_TRUE(session.settings_become([](const termios& now) {
        return (now.c_lflag & (ICANON | ECHO)) == 0;
    })) << "the console does not read the keyboard";
    session.type(keys);
}

TEST(WindowsConsole, AsksAgainForABadGradeAndWaitsForAKeyAfterTheResult)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen:", first_prompt));
    type_at_console(session, "2\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1:"));
    type_at_console(session, "4,5\r");
    ASSERT_TRUE(session.shows("Niepoprawna ocena, podaj liczbe, np. 4.5\r\r\n"));
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 1:"));
    type_at_console(session, "4\r");
    ASSERT_TRUE(session.shows("Podaj ocene z kolei 2:"));
    type_at_console(session, "5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 4.5\r\r\n"));

    EXPECT_FALSE(session.status_within(still_waiting)) << "ended without waiting for a key";
    type_at_console(session, "q");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
}

TEST(WindowsConsole, KeysTypedAheadDoNotEndTheWait)
{
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen:", first_prompt));
    // All at once: the rest is still in the console's input when the wait begins.
    type_at_console(session, "1 5\rabc\rdef");
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\r\n"));
    EXPECT_FALSE(session.status_within(still_waiting)) << "type-ahead ended the wait";
    type_at_console(session, "x");
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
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
    TerminalSession session(program_command);
    ASSERT_TRUE(session.shows("Podaj ilosc twoich ocen:", first_prompt));
    type_at_console(session, "1 5\r");
    ASSERT_TRUE(session.shows("Twoja srednia to: 5\r\r\n"));
    // A key typed before the wait begins is discarded with the rest of the type-ahead.
    ASSERT_FALSE(session.status_within(still_waiting));
    type_at_console(session, ending.key);
    EXPECT_TRUE(exited_with(session.status_within(10s), 0));
}

// _getch takes Ctrl-C as a key, not as a signal.
INSTANTIATE_TEST_SUITE_P(Srednia, WindowsConsoleWait,
                         testing::Values(WaitEnding{"plain_key", "q"}, WaitEnding{"ctrl_c", "\x03"},
                                         WaitEnding{"arrow_up", "\x1b[A"}),
                         [](const testing::TestParamInfo<WaitEnding>& row) {
                             return row.param.name;
                         });

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    program_command = command_after_double_dash(argc, argv);
    return RUN_ALL_TESTS();
}
