// srednia: asks how many grades the student has, asks for each grade by its number, and prints
// their mean. The dialogue is in Polish, in plain ASCII.

#include "console.hpp"
#include "grade_prompt.hpp"
#include "key_wait.hpp"
#include "standard_streams.hpp"

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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
constexpr std::string_view bad_grade_message = "Niepoprawna ocena, podaj liczbe, np. 4.5";
constexpr std::string_view no_input_message =
    "Brak danych wejsciowych, nie mozna obliczyc sredniej.";
constexpr std::string_view output_lost_message = "Blad zapisu na standardowe wyjscie.";

// Says on standard error, after everything written so far, what was wrong with the line, and
// drops the rest of it, so that the question can be asked again.
void reject_line(Console& console, std::string_view message)
{
    console.flush();
    write_standard_error_line(message);
    console.drop_rest_of_line();
}

// The answer to the question, read by read_answer (&Console::read_count or read_grade), asked
// again after bad text until it is given; nothing when the input ends first. The reading is a
// template argument, inlined, rather than a pointer called for every grade.
template <auto read_answer>
auto ask(Console& console, std::string_view question, std::string_view bad_text_message)
    -> std::optional<decltype((console.*read_answer)().number)>
{
    for (;;) {
        console.write(question);
        const auto [status, answer] = (console.*read_answer)();
        if (status == ReadStatus::number) [[likely]] {
            return answer;
        }
        if (status == ReadStatus::end_of_input) {
            return std::nullopt;
        }
        reject_line(console, bad_text_message);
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
    write_standard_error_line(no_input_message);
    wait_if_output_is_shown();
    return 1;
}

} // namespace

// Flattened, so that every call in it is inlined: the console's cursors then stay in registers
// through the loop over the grades, where a call taking the console's address would have them
// stored and reloaded around every write.
[[gnu::flatten]] int main()
try {
    // Static, so that the program runs on a small stack. The input's last byte is for the '\0'
    // after the buffered text.
    constexpr std::size_t buffer_size = std::size_t{64} * 1024;
    static std::array<char, buffer_size> output_buffer;
    static std::array<char, buffer_size + 1> input_buffer;
    Console console{input_buffer, read_standard_input, output_buffer, write_standard_output};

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
        if (!grade) [[unlikely]] {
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
catch (const OutputLost&) {
    write_standard_error_line(output_lost_message);
    return 1;
}
