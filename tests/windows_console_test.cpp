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

#include <algorithm>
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
// parameters and final byte), but a move of the cursor forward over blank cells (ESC [ C, as a
// prompt's trailing blank is drawn) as those blanks, and without the lines of wine's trace
// ("0024:trace:console:...").
std::string drawn_text(const std::string& screen)
{
    std::string text;
    for (std::size_t at = 0; at < screen.size();) {
        if (screen.compare(at, 2, "\x1b[") == 0) {
            at += 2;
            const std::size_t parameters = at;
            while (at < screen.size() && screen[at] >= 0x20 && screen[at] <= 0x3f) {
                ++at;
            }
            if (at < screen.size() && screen[at] == 'C') {
                const std::string count = screen.substr(parameters, at - parameters);
                text.append(count.empty() ? 1 : std::stoul(count), ' ');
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

// The lines of the text drawn, as wine's console ends them, CR CR LF, and wraps them at its width;
// the last without its line end.
std::vector<std::string> drawn_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = 0; (end = text.find("\r\r\n", start)) != std::string::npos;
         start = end + 3) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// The text drawn, with the lines that the console wrapped at its width joined again.
std::string unwrapped(const std::string& text)
{
    std::string joined;
    for (const std::string& line : drawn_lines(text)) {
        joined += line;
    }
    return joined;
}

// A file's path as Explorer gives it to the program it is dropped on: Z: is wine's drive for /.
std::string windows_path(const std::string& path)
{
    std::string made = "Z:" + path;
    std::replace(made.begin(), made.end(), '/', '\\');
    return made;
}

const std::string polish_name = "brak-\xc5\x81\xc3\xb3\x64\xc5\xba.txt"; // brak-Łódź.txt

// Wine's trace on the screen, beside what the program writes there, for messages on the console.
const Job traced_at_console{.environment = {"WINEDEBUG=-all,trace+console"}};

// Whether the console shows the message, its lines joined again where the console wrapped them.
testing::AssertionResult drawn_on(const std::string& screen, const std::string& message)
{
    const std::string text = unwrapped(drawn_text(screen));
    if (text.find(message.substr(0, message.find('\n'))) == std::string::npos) {
        return testing::AssertionFailure() << "the console shows: " << text;
    }
    return testing::AssertionSuccess();
}

// Waits until the closing wait reads the console, as wine's trace on the screen shows; fails as
// soon as the program ends instead.
testing::AssertionResult waits_for_key_on_screen(TerminalSession& session)
{
    for (const auto deadline = std::chrono::steady_clock::now() + console_step;
         std::chrono::steady_clock::now() < deadline;) {
        if (session.shows("console_input_ioctl pending read", 100ms)) {
            return testing::AssertionSuccess();
        }
        if (session.status_within(10ms)) {
            return testing::AssertionFailure() << "ended without waiting for a key";
        }
    }
    return testing::AssertionFailure() << "no wait for a key";
}

TEST(WindowsConsole, AFileNameInAMessageShowsItsOwnLetters)
{
    std::vector<std::string> command = program_command;
    command.push_back(polish_name);
    TerminalSession session(command, traced_at_console);
    ASSERT_TRUE(waits_for_key_on_screen(session));
    const std::string& screen = session.skipped_on_screen();
    EXPECT_TRUE(
        drawn_on(screen, texts::file_problem(polish_name, texts::FileProblem::no_such_file)));
    // Written in UTF-16, whatever the console's code page, which the program leaves as it is.
    const std::size_t call = screen.find("trace:console:WriteConsoleW");
    ASSERT_NE(call, std::string::npos) << "not written with WriteConsoleW";
    EXPECT_NE(screen.substr(call, screen.find('\n', call) - call)
                  .find("L\"Nie mozna odczytac pliku brak-\\0141\\00f3d\\017a.txt"),
              std::string::npos);
    EXPECT_EQ(screen.find("SetConsoleOutputCP"), std::string::npos);
    type_at_console(session, "q");
    EXPECT_TRUE(exited_with(session.status_within(console_step), 1));
}

TEST(WindowsConsole, AUsageErrorWaitsInAWindowOfItsOwn)
{
    // As Explorer starts srednia.exe for two files dropped on it together: the console is the
    // program's alone, and closes with it.
    const Folder folder;
    const std::string first = windows_path(folder.write(polish_name, "1 5\n"));
    const std::string second =
        windows_path(folder.write("oceny-\xe6\x97\xa5\xe6\x9c\xac.txt", "1 5\n")); // oceny-日本.txt
    std::vector<std::string> command = program_command;
    command.insert(command.end(), {first, second});
    TerminalSession session(command, traced_at_console);
    ASSERT_TRUE(waits_for_key_on_screen(session));
    EXPECT_TRUE(drawn_on(session.skipped_on_screen(), texts::second_file(second)));
    type_at_console(session, "q");
    EXPECT_TRUE(exited_with(session.status_within(console_step), 2));
}

TEST(WindowsConsole, AUsageErrorInAShellsWindowEndsAtOnce)
{
    // As in cmd, whose window stays: the console's process list holds cmd as well.
    std::vector<std::string> command{program_command.front(),
                                     "cmd",
                                     "/c",
                                     windows_path(program_command.back()),
                                     "a.txt",
                                     "b.txt"};
    TerminalSession session(command, Job{.standard_error_apart = true});
    EXPECT_TRUE(exited_with(session.status_within(console_step), 2)) << "waited for a key";
    EXPECT_TRUE(session.standard_error().shows(texts::at_terminal(texts::second_file("b.txt"))));
}

// A file of grades dropped on srednia.exe: its answers shown after their prompts, each on a line of
// its own, as if they had been typed.
TEST(WindowsConsole, AnswersFromADroppedFileStandEachOnALineOfItsOwn)
{
    for (const std::string& file :
         {std::string("3\n5\n4,5\n4\n4\n"), std::string("\xef\xbb\xbf"
                                                        "3\r\n5\r\n4,5\r\n4\r\n4\r\n")}) {
        SCOPED_TRACE(file.size());
        const Folder folder;
        std::vector<std::string> command = program_command;
        command.push_back(windows_path(folder.write("oceny.txt", file)));
        TerminalSession session(command, at_console);
        ASSERT_TRUE(waits_for_key_at_console(session));
        // The message goes apart, with wine's trace.
        EXPECT_EQ(
            drawn_lines(drawn_text(session.rest_of_screen())),
            (std::vector<std::string>{"Podaj ilosc twoich ocen: 3", "Podaj ocene z kolei 1: 5",
                                      "Podaj ocene z kolei 2: 4,5", "Podaj ocene z kolei 2: 4",
                                      "Podaj ocene z kolei 3: 4", "Twoja srednia to: 4.33333"}));
        type_at_console(session, "q");
        EXPECT_TRUE(exited_with(session.status_within(console_step), 0));
    }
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
              texts::count_prompt + "\r\r\n" + drawn(texts::no_input));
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
