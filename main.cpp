// srednia: asks how many grades the student has, asks for each grade by its number, and prints
// their mean. The dialogue is in Polish, in plain ASCII.

#include "console.hpp"
#include "grade_prompt.hpp"
#include "key_wait.hpp"
#include "standard_streams.hpp"

#include <array>
#include <cerrno>
#include <cfloat>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The running sum is IEEE single precision: each grade is added to it and the sum rounded. The
// mean is divided in double precision and then rounded to single. On 32-bit x86 this needs SSE
// math (-msse2 -mfpmath=sse): the x87 unit keeps intermediate results wider, and a sum such as
// 3e38 + 3e38 would stay finite.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in single precision");

namespace {

constexpr std::string_view count_prompt = "Podaj ilosc twoich ocen: ";
constexpr std::string_view grade_prompt_before_index = "Podaj ocene z kolei ";
constexpr std::string_view grade_prompt_after_index = ": ";
constexpr std::string_view result_before_mean = "Twoja srednia to: ";
static_assert(grade_prompt_before_index.size() + grade_prompt_after_index.size() <=
              GradePrompt::capacity - GradePrompt::longest_index);

constexpr std::string_view bad_count_message = "Niepoprawna ilosc ocen, podaj liczbe calkowita.";
constexpr std::string_view count_out_of_range_message =
    "Niepoprawna ilosc ocen, najwieksza mozliwa to 2147483647.";
constexpr std::string_view bad_grade_message = "Niepoprawna ocena, podaj liczbe, np. 4.5";
constexpr std::string_view no_input_message =
    "Brak danych wejsciowych, nie mozna obliczyc sredniej.";
constexpr std::string_view utf16_input_message =
    "Plik z ocenami jest zapisany w UTF-16: zapisz go jako UTF-8 (w Notatniku: Zapisz jako, "
    "Kodowanie: UTF-8).";
constexpr std::string_view output_lost_message = "Blad zapisu na standardowe wyjscie.";

// A file that cannot be read: file_problem_before_name, its name, ": " and one of the reasons, or
// the system's own words for another, and ".".
constexpr std::string_view file_problem_before_name = "Nie mozna odczytac pliku ";
constexpr std::string_view no_such_file_reason = "nie ma takiego pliku";
constexpr std::string_view no_permission_reason = "brak uprawnien do odczytu";
constexpr std::string_view directory_reason = "to jest katalog, nie plik";
constexpr std::string_view invalid_name_reason = "niedozwolona nazwa pliku";
constexpr std::string_view name_too_long_reason = "za dluga nazwa pliku";

// A usage error: the problem, ": ", the argument and usage_error_after_argument.
constexpr std::string_view unknown_option_problem = "Nieznana opcja";
constexpr std::string_view second_file_problem = "Mozna podac tylko jeden plik, a podano tez";
constexpr std::string_view usage_error_after_argument = ". Pomoc: srednia --help";

constexpr std::string_view usage =
    "Uzycie: srednia [PLIK]\n"
    "Pyta o liczbe ocen i o kazda ocene po kolei, a potem podaje ich srednia.\n"
    "Odpowiedzi czyta z pliku PLIK, a bez niego (albo gdy PLIK to -)\n"
    "ze standardowego wejscia.\n"
    "  --help     pokazuje ten opis (w Windows takze /?)\n"
    "  --version  pokazuje wersje programu\n"
    "Wiecej: man srednia, a w Windows plik CZYTAJ.txt obok programu.\n";
constexpr std::string_view version = "srednia " SREDNIA_VERSION "\n";

#ifdef _WIN32
// "/?" is how Windows asks a console program for help; elsewhere it is a file name.
constexpr bool slash_asks_for_help = true;
#else
constexpr bool slash_asks_for_help = false;
#endif

// Drops the rest of the answer's line, so that the question can be asked again, and says on
// standard error, after everything written so far, what was wrong with it.
void reject_answer(Console& console, std::string_view message)
{
    console.drop_rest_of_line();
    console.flush();
    write_standard_error_line(message);
}

// The answer to the question, read by read_answer (&Console::read_count or read_grade), asked
// again after a bad one until it is given; nothing when the input ends first.
template <auto read_answer>
auto ask(Console& console, std::string_view question, std::string_view bad_text_message)
    -> std::optional<decltype((console.*read_answer)().number)>
{
    for (;;) {
        console.write(question);
        const auto [status, answer] = (console.*read_answer)();
        if (status == ReadStatus::number) {
            return answer;
        }
        if (status == ReadStatus::end_of_input) {
            return std::nullopt;
        }
        reject_answer(console, status == ReadStatus::out_of_range ? count_out_of_range_message
                                                                  : bad_text_message);
    }
}

// The closing wait keeps a console window opened just for the program open until what the program
// wrote there has been read. With standard output in a pipe or a file (a pager, a script), there is
// nothing of the program's on the screen to read, and no wait: a pager in the same pipeline, which
// has the terminal, would have its keys taken.
void wait_if_output_is_shown()
{
    if (standard_output_is_terminal()) {
        wait_for_key();
    }
}

// Input ended before the last grade: there is no mean to print. At a terminal the message goes on
// a line of its own, not after the prompt.
int end_without_mean(Console& console)
{
    console.flush();
    if (standard_error_may_follow_prompt()) {
        write_standard_error_line("");
    }
    write_standard_error_line(console.input_is_utf16() ? utf16_input_message : no_input_message);
    wait_if_output_is_shown();
    return 1;
}

// The dialogue, step by step, with standard input and output as the console.
int dialogue()
{
    // Static, so that the program runs on a small stack.
    constexpr std::size_t buffer_size = std::size_t{64} * 1024;
    static std::array<char, buffer_size> output_buffer;
    static std::array<char, buffer_size + 1> input_buffer;
    Console console{input_buffer, read_standard_input, output_buffer, write_standard_output};
    // Answers typed at the terminal are on the screen already; those from a file or a pipe are
    // shown after their prompts, so that the screen reads as if they had been typed.
    if (standard_output_is_terminal() && !standard_input_is_terminal()) {
        console.show_answers();
    }

    const std::optional<std::int32_t> asked_count =
        ask<&Console::read_count>(console, count_prompt, bad_count_message);
    if (!asked_count) {
        return end_without_mean(console);
    }
    const std::int32_t grade_count = *asked_count;

    float running_sum = 0.0F;
    // Counts up to the grade count without stepping past it, so that even a count of 2147483647
    // cannot overflow the index.
    GradePrompt grade_prompt{grade_prompt_before_index, grade_prompt_after_index};
    while (grade_prompt.index() < grade_count) {
        grade_prompt.advance();
        const std::optional<float> grade =
            ask<&Console::read_grade>(console, grade_prompt.text(), bad_grade_message);
        if (!grade) {
            return end_without_mean(console);
        }
        running_sum += *grade;
    }

    // A count of 0 or below asks for no grade, and leaves the mean at 0.
    if (grade_count > 0) {
        running_sum =
            static_cast<float>(static_cast<double>(running_sum) / static_cast<double>(grade_count));
    }

    console.write(result_before_mean);
    console.write(running_sum);
    console.write("\n");
    console.flush();

    wait_if_output_is_shown();
    return 0;
}

// Makes the file named on the command line standard input; false, with the reason said, when it
// cannot be read.
bool read_answers_from(const std::string& file)
{
    const int error = open_as_standard_input(file);
    const std::string_view reason = error == ENOENT         ? no_such_file_reason
                                    : error == EACCES       ? no_permission_reason
                                    : error == EISDIR       ? directory_reason
                                    : error == EINVAL       ? invalid_name_reason
                                    : error == ENAMETOOLONG ? name_too_long_reason
                                                            : std::strerror(error);
    if (error != 0) {
        write_standard_error_line(std::string(file_problem_before_name) + file + ": " +
                                  std::string(reason) + ".");
    }
    return error == 0;
}

// The command line: at most one file to read in place of standard input, "-" for standard input,
// and "--" before a file whose name begins with "-". Then the dialogue.
int srednia(const std::vector<std::string>& arguments)
{
    std::optional<std::string> file;
    bool options_ended = false;
    for (const std::string& argument : arguments) {
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        const bool option = !options_ended && argument.starts_with('-') && argument != "-";
        const bool help =
            !options_ended && (argument == "--help" || (slash_asks_for_help && argument == "/?"));
        if (help || (option && argument == "--version")) {
            if (!write_standard_output(help ? usage : version)) {
                write_standard_error_line(output_lost_message);
                return 1;
            }
            return 0;
        }
        if (option || file) {
            write_standard_error_line(
                std::string(option ? unknown_option_problem : second_file_problem) + ": " +
                argument + std::string(usage_error_after_argument));
            // Several files dropped at once: the window would close before the message is read.
            if (console_closes_with_program()) {
                wait_for_key();
            }
            return 2;
        }
        file = argument;
    }
    if (file && *file != "-" && !read_answers_from(*file)) {
        wait_if_output_is_shown();
        return 1;
    }
    try {
        return dialogue();
    }
    catch (const OutputLost&) {
        write_standard_error_line(output_lost_message);
        return 1;
    }
}

} // namespace

#ifdef _WIN32
// Windows hands a program its command line in UTF-16, where every letter of a file name can
// stand; the one it hands to main is in the ANSI code page, where many cannot.
int wmain(int argc, wchar_t** argv)
{
    return srednia(arguments_in_utf8(argc, argv));
}
#else
int main(int argc, char** argv)
{
    // A reader that has gone away, of either stream, is output that cannot be written: the write
    // fails with EPIPE, reported like a full disk, instead of SIGPIPE ending the program without a
    // word or its own exit status.
    std::signal(SIGPIPE, SIG_IGN);
    return srednia({argv + 1, argv + argc});
}
#endif
