// srednia: asks how many grades the student has, asks for each grade by its number, and prints
// their mean. The dialogue is in Polish, in plain ASCII.

#include "console_input.hpp"
#include "console_output.hpp"
#include "key_wait.hpp"
#include "standard_streams.hpp"

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string_view>

// The running sum and the mean are IEEE single precision in every operation. On 32-bit x86 this
// needs SSE math (-msse2 -mfpmath=sse): the x87 unit keeps intermediate results wider, and a sum
// such as 3e38 + 3e38 would stay finite.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must be evaluated in single precision");

namespace {

constexpr std::string_view count_prompt = "Podaj ilosc twoich ocen: ";
constexpr std::string_view grade_prompt_before_index = "Podaj ocene z kolei ";
constexpr std::string_view grade_prompt_after_index = ": ";
constexpr std::string_view result_before_mean = "Twoja srednia to: ";

constexpr std::string_view bad_count_message = "Niepoprawna ilosc ocen, podaj liczbe calkowita.";
constexpr std::string_view bad_grade_message = "Niepoprawna ocena, podaj liczbe, np. 4.5";
constexpr std::string_view no_input_message =
    "Brak danych wejsciowych, nie mozna obliczyc sredniej.";
constexpr std::string_view output_lost_message = "Blad zapisu na standardowe wyjscie.";

// Says on standard error, after everything written so far, what was wrong with the line, and
// drops the rest of it, so that the question can be asked again.
void reject_line(ConsoleInput& input, ConsoleOutput& output, std::string_view message)
{
    output.flush();
    write_standard_error_line(message);
    input.drop_rest_of_line();
}

// The grade count, asked for until it is given; nothing when the input ends first.
std::optional<std::int32_t> ask_grade_count(ConsoleInput& input, ConsoleOutput& output)
{
    for (;;) {
        output.write(count_prompt);
        const auto [status, grade_count] = input.read_count();
        if (status == ReadStatus::number) {
            return grade_count;
        }
        if (status == ReadStatus::end_of_input) {
            return std::nullopt;
        }
        reject_line(input, output, bad_count_message);
    }
}

// The grade with this index, asked for until it is given; nothing when the input ends first.
std::optional<float> ask_grade(ConsoleInput& input, ConsoleOutput& output, std::int32_t grade_index)
{
    for (;;) {
        output.write(grade_prompt_before_index);
        output.write(grade_index);
        output.write(grade_prompt_after_index);
        const auto [status, grade] = input.read_grade();
        if (status == ReadStatus::number) {
            return grade;
        }
        if (status == ReadStatus::end_of_input) {
            return std::nullopt;
        }
        reject_line(input, output, bad_grade_message);
    }
}

// Input ended before the last grade: there is no mean to print. The wait keeps a console window
// that closes at exit open on the message.
int end_without_mean(ConsoleOutput& output)
{
    output.flush();
    write_standard_error_line(no_input_message);
    wait_for_key();
    return 1;
}

} // namespace

int main()
try {
    ConsoleOutput output{write_standard_output};
    ConsoleInput input{read_standard_input, output};

    const std::optional<std::int32_t> grade_count = ask_grade_count(input, output);
    if (!grade_count) {
        return end_without_mean(output);
    }

    float running_sum = 0.0F;
    // Counts up to the grade count without stepping past it, so that even a count of 2147483647
    // cannot overflow the index.
    for (std::int32_t grade_index = 0; grade_index < *grade_count;) {
        ++grade_index;
        const std::optional<float> grade = ask_grade(input, output, grade_index);
        if (!grade) {
            return end_without_mean(output);
        }
        running_sum += *grade;
    }

    // A count of 0 or below asks for no grade, and leaves the mean at 0.
    if (*grade_count > 0) {
        running_sum = static_cast<float>(static_cast<double>(running_sum) /
                                         static_cast<double>(*grade_count));
    }

    output.write(result_before_mean);
    output.write(running_sum);
    output.write("\n");
    output.flush();

    wait_for_key();
    return 0;
}
catch (const OutputLost&) {
    write_standard_error_line(output_lost_message);
    return 1;
}
