// The whole dialogue, through the built program: standard input in; standard output, standard
// error and the exit status out, compared exactly.
//
//   dialogue_test [--text-mode] -- PROGRAM [WORDS...]

#include "run_program.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using texts::count_prompt;
using texts::grade_prompt;
using texts::result;

// The grade prompts from first to last, written back to back.
std::string grade_prompts(int first, int last)
{
    std::string prompts;
    for (int grade_index = first; grade_index <= last; ++grade_index) {
        prompts += grade_prompt(grade_index);
    }
    return prompts;
}

std::string times(int repeats, const std::string& text)
{
    std::string repeated;
    for (int i = 0; i < repeats; ++i) {
        repeated += text;
    }
    return repeated;
}

const std::string byte_order_mark = "\xef\xbb\xbf"; // UTF-8's

// The text in UTF-16, little-endian or big-endian, after its byte-order mark, as Notepad saves it.
std::string in_utf16(std::string_view text, bool little_endian)
{
    std::string made = little_endian ? "\xff\xfe" : "\xfe\xff";
    for (const char c : text) {
        made += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return made;
}

// What the program writes and how it ends.
struct Outcome {
    std::string output;
    std::string error;
    int status = 0;
};

struct DialogueCase {
    std::string name;
    std::string input;
    std::string output;
    std::string error;
    int status = 0;
    InputFrom input_from = InputFrom::bytes;
    OutputTo output_to = OutputTo::captured;
    std::vector<std::string> arguments = {};
    // Where srednia.exe differs: its text-mode input ends at a 0x1A.
    std::optional<Outcome> on_windows = {};
};

std::vector<DialogueCase> dialogue_cases()
{
    const std::string mean_of_4_5 = count_prompt + grade_prompts(1, 2) + result("4.5");
    return {
        // The main paths.
        {"typical_session", "3\n5\n4\n4\n", count_prompt + grade_prompts(1, 3) + result("4.33333"),
         ""},
        {"all_on_one_line", "3 5 4 4", count_prompt + grade_prompts(1, 3) + result("4.33333"), ""},
        {"one_grade", "1\n4.5\n", count_prompt + grade_prompt(1) + result("4.5"), ""},
        {"quarter_grades", "2\n4.75\n4.25\n", mean_of_4_5, ""},
        {"count_zero", "0\n", count_prompt + result("0"), ""},
        {"count_negative", "-5\n", count_prompt + result("0"), ""},
        {"count_most_negative", "-2147483648\n", count_prompt + result("0"), ""},

        // The command line: options, and a file to read in place of standard input.
        {.name = "help",
         .input = "2 4 5\n",
         .output = texts::usage,
         .error = "",
         .arguments = {"--help"}},
        {.name = "help_after_a_file",
         .input = "2 4 5\n",
         .output = texts::usage,
         .error = "",
         .arguments = {"oceny.txt", "--help"}},
        // The Windows way to ask for help; elsewhere a file name.
        {.name = "help_with_a_slash",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem("/?", texts::FileProblem::no_such_file),
         .status = 1,
         .arguments = {"/?"},
         .on_windows = Outcome{texts::usage, "", 0}},
        {.name = "version",
         .input = "2 4 5\n",
         .output = texts::version,
         .error = "",
         .arguments = {"--version"}},
        {.name = "unknown_option",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::unknown_option("--bogus"),
         .status = 2,
         .arguments = {"--bogus"}},
        // srednia --bogus 2>&1 | true: the message is lost, and the status still says why.
        {.name = "unknown_option_with_standard_error_gone",
         .input = "2 4 5\n",
         .output = "",
         .error = "",
         .status = 2,
         .output_to = OutputTo::errors_to_pipe_without_reader,
         .arguments = {"--bogus"}},
        {.name = "unknown_short_option",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::unknown_option("-n"),
         .status = 2,
         .arguments = {"-n", "7"}},
        {.name = "two_files",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::second_file("b.txt"),
         .status = 2,
         .arguments = {"a.txt", "b.txt"}},
        {.name = "dash_is_standard_input",
         .input = "2 4 5\n",
         .output = mean_of_4_5,
         .error = "",
         .arguments = {"-"}},
        {.name = "dash_after_double_dash_is_standard_input",
         .input = "2 4 5\n",
         .output = mean_of_4_5,
         .error = "",
         .arguments = {"--", "-"}},
        {.name = "no_such_file",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem("brak-pliku.txt", texts::FileProblem::no_such_file),
         .status = 1,
         .arguments = {"brak-pliku.txt"}},
        // Windows takes no '?' in a file name.
        {.name = "file_name_the_system_does_not_accept",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem("a?b.txt", texts::FileProblem::no_such_file),
         .status = 1,
         .arguments = {"a?b.txt"},
         .on_windows =
             Outcome{"", texts::file_problem("a?b.txt", texts::FileProblem::invalid_name), 1}},
        // Longer than a name may be: Windows finds no such file.
        {.name = "file_name_too_long",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem(std::string(300, 'a'), texts::FileProblem::name_too_long),
         .status = 1,
         .arguments = {std::string(300, 'a')},
         .on_windows =
             Outcome{"",
                     texts::file_problem(std::string(300, 'a'), texts::FileProblem::no_such_file),
                     1}},
        // To a pipe or a file, a name's letters are the bytes of its UTF-8.
        {.name = "no_such_file_with_polish_letters",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem("brak-\xc5\x81\xc3\xb3\x64\xc5\xba.txt",
                                      texts::FileProblem::no_such_file),
         .status = 1,
         .arguments = {"brak-\xc5\x81\xc3\xb3\x64\xc5\xba.txt"}},
        {.name = "option_after_double_dash_is_a_file",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem("--help", texts::FileProblem::no_such_file),
         .status = 1,
         .arguments = {"--", "--help"}},
        {.name = "directory_as_file",
         .input = "2 4 5\n",
         .output = "",
         .error = texts::file_problem(".", texts::FileProblem::directory),
         .status = 1,
         .arguments = {"."}},

        // The number syntax.
        {"signs_and_leading_zeros", "+002\n+4.5\n-0004.5e-0\n",
         count_prompt + grade_prompts(1, 2) + result("0"), ""},
        {"grade_forms", "4\n.5\n5.\n5e\n2.5E-1\n",
         count_prompt + grade_prompts(1, 4) + result("2.6875"), ""},
        {"crlf_line_ends", "2\r\n4\r\n5\r\n", mean_of_4_5, ""},
        // As Notepad saves a file in "UTF-8 with BOM": the mark at the start is no part of it.
        {"byte_order_mark_at_start", byte_order_mark + "3\r\n2\r\n4\r\n6\r\n",
         count_prompt + grade_prompts(1, 3) + result("4"), ""},
        {"byte_order_mark_alone", byte_order_mark, count_prompt, texts::no_input, 1},
        // As Notepad saves a file in "UTF-16 LE" or "UTF-16 BE": none of it can be read as
        // numbers.
        {"utf16_little_endian", in_utf16("2\r\n4\r\n5\r\n", true), count_prompt, texts::utf16_input,
         1},
        {"utf16_big_endian", in_utf16("2\r\n4\r\n5\r\n", false), count_prompt, texts::utf16_input,
         1},
        {"utf16_mark_alone", "\xff\xfe", count_prompt, texts::utf16_input, 1},
        {"utf16_mark_after_start", "2\n\xff\xfe\n4 5\n",
         count_prompt + grade_prompt(1) + grade_prompts(1, 2) + result("4.5"), texts::bad_grade},
        {"byte_order_mark_after_start", "2\n" + byte_order_mark + "4\n4 5\n",
         count_prompt + grade_prompt(1) + grade_prompts(1, 2) + result("4.5"), texts::bad_grade},
        {"white_space_and_blank_lines", "\n\n \t2\v\n\n\f4\r\n\n   5", mean_of_4_5, ""},
        {"number_at_end_of_input", "2\n4\n5", mean_of_4_5, ""},

        // Single precision, as the running sum and the mean keep it.
        {"sum_overflows_to_infinity", "2\n3e38\n3e38\n",
         count_prompt + grade_prompts(1, 2) + result("inf"), ""},
        {"grade_beyond_float_is_infinite", "1\n1e39\n",
         count_prompt + grade_prompt(1) + result("inf"), ""},
        {"grade_below_float_is_minus_infinite", "1\n-1e39\n",
         count_prompt + grade_prompt(1) + result("-inf"), ""},
        {"sum_rounds_each_grade", "3\n100000000\n1\n-100000000\n",
         count_prompt + grade_prompts(1, 3) + result("0"), ""},
        // Rounded to double first, this is a tie between two floats, and rounds to 1.
        {"grade_rounds_by_way_of_double", "2\n1.000000059604644775390625000001\n-1\n",
         count_prompt + grade_prompts(1, 2) + result("0"), ""},
        // 1 + 2^-24 + 2^-53 is a tie between two doubles, the lower of which is a tie between
        // two floats: only a nonzero digit far beyond the first 800 rounds it up to the next float.
        // Just past that tie, in 19 digits: more than double's 53 bits can hold as an integer, so
        // the digits cannot simply be divided by 10^18.
        {"grade_just_past_a_float_tie", "2\n1.000000059604644887\n-1\n",
         count_prompt + grade_prompts(1, 2) + result("5.96046e-08"), ""},
        {"grade_rounding_decided_by_far_digit",
         "2\n1.00000005960464488641292746251565404236316680908203125" + std::string(1000, '0') +
             "1\n-1\n",
         count_prompt + grade_prompts(1, 2) + result("5.96046e-08"), ""},
        // Rounded once to double, as it must be, 6364834635389243e14 lies just past the halfway
        // point between two floats; rounded twice, to 64 bits and then to double, as the x87 unit
        // does at the precision MinGW-w64 starts it with, it would be that point, and round down.
        {"grade_rounded_to_double_once", "1\n6364834635389243e14\n",
         count_prompt + grade_prompt(1) + result("6.36484e+29"), ""},
        {"grade_cancelled_by_the_next", "2\n3167207778984053e8\n-3.1672075988e23\n",
         count_prompt + grade_prompts(1, 2) + result("0"), ""},
        // The same kind of grade, split by the end of the program's first full buffer.
        {.name = "grade_split_by_a_full_buffer",
         .input = "1\n" + std::string(65526, ' ') + "833677511942160e16\n",
         .output = count_prompt + grade_prompt(1) + result("8.33677e+30"),
         .error = "",
         .input_from = InputFrom::file},
        // inf + -inf: a NaN, whose sign differs from one processor to another and means nothing.
        {"mean_not_a_number", "2\n1e39\n-1e39\n",
         count_prompt + grade_prompts(1, 2) + result("nan"), ""},
        {"mean_in_scientific_notation", "1\n2500000\n",
         count_prompt + grade_prompt(1) + result("2.5e+06"), ""},
        {"small_mean_in_plain_notation", "1\n0.0001\n",
         count_prompt + grade_prompt(1) + result("0.0001"), ""},
        {"mean_rounded_to_six_digits", "3\n1\n1\n2\n",
         count_prompt + grade_prompts(1, 3) + result("1.33333"), ""},

        // Bad text is reported and asked for again; it never becomes a value.
        {"decimal_comma_in_grade", "3\n5\n4,5\n4.5\n4\n",
         count_prompt + grade_prompts(1, 2) + grade_prompts(2, 3) + result("4.5"),
         texts::bad_grade},
        {"grade_beyond_double_range", "2\n4\n1e400\n5\n",
         count_prompt + grade_prompts(1, 2) + grade_prompt(2) + result("4.5"), texts::bad_grade},
        {"grade_without_digit", "1\n-\n+\n.\n.e5\nabc\n5\n",
         count_prompt + times(6, grade_prompt(1)) + result("5"), times(5, texts::bad_grade)},
        {"grade_with_letters_after_it", "1\n3a\n5ex\n0x10\n5e\n",
         count_prompt + times(4, grade_prompt(1)) + result("5"), times(3, texts::bad_grade)},
        // 2^64 + 1: an exponent beyond any double's, whatever it would wrap around to.
        {"grade_exponent_beyond_64_bits", "1\n4e18446744073709551617\n5\n",
         count_prompt + grade_prompt(1) + grade_prompt(1) + result("5"), texts::bad_grade},
        // Each message after the prompt it answers, in one stream, for answers read in one piece.
        {"two_bad_answers_with_errors_in_the_output", "1\nx\ny\n5\n",
         count_prompt + grade_prompt(1) + texts::bad_grade + grade_prompt(1) + texts::bad_grade +
             grade_prompt(1) + result("5"),
         "", 0, InputFrom::bytes, OutputTo::captured_with_errors},
        {"infinity_and_nan_are_not_grades", "1\ninf\nnan\n2\n",
         count_prompt + times(3, grade_prompt(1)) + result("2"), times(2, texts::bad_grade)},
        {"rest_of_bad_line_is_dropped", "2\n4,5 3 3\n4 5\n",
         count_prompt + grade_prompt(1) + grade_prompts(1, 2) + result("4.5"), texts::bad_grade},
        // An old Mac file, whose lines end with a CR alone.
        {"rest_of_bad_line_is_dropped_at_a_cr", "2\r4,5\r4\r5\r",
         count_prompt + grade_prompt(1) + grade_prompts(1, 2) + result("4.5"), texts::bad_grade},
        {"count_in_hexadecimal", "0x10\n2 4 5\n",
         count_prompt + count_prompt + grade_prompts(1, 2) + result("4.5"), texts::bad_count},
        {"count_with_fraction", "5.5\n2\n4\n5\n", count_prompt + mean_of_4_5, texts::bad_count},
        {"count_beyond_32_bits",
         "2147483648\n-2147483649\n99999999999\n99999999999999999999\n2 4 5\n",
         times(4, count_prompt) + mean_of_4_5, times(4, texts::count_out_of_range)},
        {"count_beyond_32_bits_after_leading_zeros",
         std::string(70'000, '0') + "2147483648\n2 4 5\n", count_prompt + mean_of_4_5,
         texts::count_out_of_range},
        {"count_without_digit", "-\nzwei\n2 4 5\n", count_prompt + count_prompt + mean_of_4_5,
         times(2, texts::bad_count)},

        // The end of input before the last grade: no mean.
        {"empty_input", "", count_prompt, texts::no_input, 1},
        {"only_white_space", " \n\t\r\n", count_prompt, texts::no_input, 1},
        {"input_ends_before_last_grade", "3\n4\n5\n", count_prompt + grade_prompts(1, 3),
         texts::no_input, 1},
        {"input_ends_after_bad_text", "2\n4\nabc",
         count_prompt + grade_prompts(1, 2) + grade_prompt(2), texts::bad_grade + texts::no_input,
         1},
        {"input_ends_after_bad_count", "4,5", count_prompt + count_prompt,
         texts::bad_count + texts::no_input, 1},
        {"largest_count_then_end", "2147483647 1 2 3\n", count_prompt + grade_prompts(1, 4),
         texts::no_input, 1},
        {"standard_input_closed", "", count_prompt, texts::no_input, 1, InputFrom::closed},
        {"standard_input_a_directory", "", count_prompt, texts::no_input, 1, InputFrom::directory},
        {"standard_input_open_only_for_writing", "", count_prompt, texts::no_input, 1,
         InputFrom::write_only},
        {"standard_input_non_blocking", "2 4 5\n", mean_of_4_5, "", 0,
         InputFrom::non_blocking_pipe},
        {"standard_input_non_blocking_filled_late", "2 4 5\n", mean_of_4_5, "", 0,
         InputFrom::non_blocking_pipe_late},
        {"standard_input_non_blocking_empty", "", count_prompt, texts::no_input, 1,
         InputFrom::non_blocking_pipe},
        {"standard_input_non_blocking_ended_late", "3 5\n", count_prompt + grade_prompts(1, 2),
         texts::no_input, 1, InputFrom::non_blocking_pipe_late},
        {"one_byte_file", "0", count_prompt + result("0"), "", 0, InputFrom::file},
        // A file whose 0x1A, the end of the input in text mode, follows the first full buffer,
        // with a grade after it.
        {.name = "grade_after_ctrl_z",
         .input = "2" + times(100, "\r\n") + std::string(65334, ' ') + "4\x1a" +
                  std::string(65436, ' ') + "7\n",
         .output = count_prompt + grade_prompt(1) + grade_prompt(1),
         .error = texts::bad_grade + texts::no_input,
         .status = 1,
         .input_from = InputFrom::file,
         .on_windows = Outcome{count_prompt + grade_prompts(1, 2), texts::no_input, 1}},
        // A file whose 0x1A ends a bad line that fills the first buffer.
        {.name = "bad_line_ended_by_ctrl_z",
         .input = "1\r\n" + std::string(65533, 'x') + "\x1a" + std::string(65536, ' '),
         .output = count_prompt + grade_prompt(1) + grade_prompt(1),
         .error = texts::bad_grade + texts::no_input,
         .status = 1,
         .input_from = InputFrom::file},

        // Output that cannot be written is never reported as success.
        {"standard_output_on_full_disk", "2 4 5\n", "", texts::output_lost, 1, InputFrom::bytes,
         OutputTo::full_disk},
        {"standard_output_closed", "2 4 5\n", "", texts::output_lost, 1, InputFrom::bytes,
         OutputTo::closed},
        {"standard_output_reader_gone", "2 4 5\n", "", texts::output_lost, 1, InputFrom::bytes,
         OutputTo::pipe_without_reader},

        // Text longer than the program's buffers, and numbers split across their boundaries.
        {"long_white_space_before_grade", "1\n" + std::string(200'000, ' ') + "4.5\n",
         count_prompt + grade_prompt(1) + result("4.5"), ""},
        {"long_bad_line", "1\n" + std::string(200'000, 'x') + "\n4.5\n",
         count_prompt + grade_prompt(1) + grade_prompt(1) + result("4.5"), texts::bad_grade},
        {"long_leading_zeros",
         std::string(200'000, '0') + "1\n0." + std::string(200'000, '0') + "45e200001\n",
         count_prompt + grade_prompt(1) + result("4.5"), ""},
    };
}

// On Windows, a text-mode stream writes each line end as CR LF.
std::string with_line_ends(const std::string& text)
{
    return program_under_test().text_mode ? texts::at_terminal(text) : text;
}

void PrintTo(const DialogueCase& dialogue, std::ostream* out)
{
    *out << dialogue.name;
}

void expect_outcome(const ProgramRun& run, const Outcome& expected)
{
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.standard_output, with_line_ends(expected.output));
    EXPECT_EQ(run.standard_error, with_line_ends(expected.error));
    EXPECT_EQ(run.end_signal, 0);
    EXPECT_EQ(run.exit_status, expected.status);
}

// The program with these arguments after it.
ProgramStart started_with(const std::vector<std::string>& arguments)
{
    ProgramStart start{program_under_test().command};
    start.command.insert(start.command.end(), arguments.begin(), arguments.end());
    return start;
}

class Dialogue : public testing::TestWithParam<DialogueCase> {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(program_under_test().command.empty())
            << "usage: dialogue_test [--text-mode] -- PROGRAM [WORDS...]";
    }

    [[nodiscard]] static Outcome expected()
    {
        const DialogueCase& dialogue = GetParam();
        return program_under_test().text_mode && dialogue.on_windows
                   ? *dialogue.on_windows
                   : Outcome{dialogue.output, dialogue.error, dialogue.status};
    }
};

TEST_P(Dialogue, GivesExactOutputErrorAndStatus)
{
    const DialogueCase& dialogue = GetParam();
    ProgramStart start = started_with(dialogue.arguments);
    start.standard_input = dialogue.input;
    start.input_from = dialogue.input_from;
    start.output_to = dialogue.output_to;
    const ProgramRun run = run_program(start);
    if (dialogue.input_from == InputFrom::non_blocking_pipe_late) {
        ASSERT_TRUE(run.processor_share_while_waiting) << "gone before its input came";
        EXPECT_LT(*run.processor_share_while_waiting, 0.05) << "busy while it waits for input";
    }
    expect_outcome(run, expected());
}

INSTANTIATE_TEST_SUITE_P(Srednia, Dialogue, testing::ValuesIn(dialogue_cases()),
                         [](const testing::TestParamInfo<DialogueCase>& row) {
                             return row.param.name;
                         });

// The same dialogues with their input in a file named on the command line, where a file can hold
// it.
class DialogueFromANamedFile : public Dialogue {};

TEST_P(DialogueFromANamedFile, GivesTheSameAsWithTheFileAsStandardInput)
{
    const DialogueCase& dialogue = GetParam();
    const Folder folder;
    folder.write("oceny.txt", dialogue.input);
    ProgramStart start = started_with({"oceny.txt"});
    start.directory = folder.path();
    start.output_to = dialogue.output_to;
    expect_outcome(run_program(start), expected());
}

std::vector<DialogueCase> cases_a_file_can_hold()
{
    std::vector<DialogueCase> held;
    for (const DialogueCase& dialogue : dialogue_cases()) {
        if ((dialogue.input_from == InputFrom::bytes || dialogue.input_from == InputFrom::file) &&
            dialogue.arguments.empty()) {
            held.push_back(dialogue);
        }
    }
    return held;
}

INSTANTIATE_TEST_SUITE_P(Srednia, DialogueFromANamedFile,
                         testing::ValuesIn(cases_a_file_can_hold()),
                         [](const testing::TestParamInfo<DialogueCase>& row) {
                             return row.param.name;
                         });

TEST(Help, FitsAConsoleOf80Columns)
{
    const ProgramRun run = run_program(started_with({"--help"}));
    ASSERT_EQ(run.exit_status, 0);
    std::size_t line_start = 0;
    for (std::size_t line_end = 0;
         (line_end = run.standard_output.find('\n', line_start)) != std::string::npos;
         line_start = line_end + 1) {
        const std::string line = run.standard_output.substr(line_start, line_end - line_start);
        EXPECT_LE(line.size() - (line.ends_with('\r') ? 1 : 0), 79U) << line;
    }
}

TEST(FileNamedOnTheCommandLine, OpensWhateverLettersItsNameHas)
{
    // Polish letters, and letters beyond any single-byte code page of Windows.
    for (const std::string name : {"oceny-\xc5\x81\xc3\xb3"
                                   "d\xc5\xba.txt",
                                   "oceny-\xe6\x97\xa5\xe6\x9c\xac.txt"}) {
        const Folder folder;
        folder.write(name, "2 4 5\n");
        ProgramStart start = started_with({name});
        start.directory = folder.path();
        expect_outcome(run_program(start),
                       {count_prompt + grade_prompts(1, 2) + result("4.5"), "", 0});
    }
}

TEST(FileNamedOnTheCommandLine, ThatCannotBeReadForWantOfPermissionIsSaidSo)
{
    const Folder folder;
    folder.write("oceny.txt", "2 4 5\n");
    std::filesystem::permissions(folder.path() + "/oceny.txt", std::filesystem::perms::none);
    ProgramStart start = started_with({"oceny.txt"});
    if (geteuid() == 0 && program_under_test().text_mode) {
        GTEST_SKIP() << "wine opens files in its server, where root reads any file";
    }
    if (geteuid() == 0) {
        // Root reads any file, but not without its capabilities.
        start.command.insert(start.command.begin(),
                             {"setpriv", "--inh-caps=-all", "--bounding-set=-all"});
    }
    start.directory = folder.path();
    expect_outcome(run_program(start),
                   {"", texts::file_problem("oceny.txt", texts::FileProblem::no_permission), 1});
}

} // namespace
