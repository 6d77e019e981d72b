// Fuzzes the whole dialogue: the program's own main, with arbitrary bytes as standard input, and
// standard output that may fail at a chosen point. Its standard output, standard error and exit
// status must be those of a reference model of the dialogue, written from the rules on the
// reference reading of the numbers (reference_reader.hpp), byte for byte.
//
// The first input byte chooses the size of the pieces standard input arrives in, and whether
// standard output fails; the rest is standard input.

#include "fuzz_streams.hpp"
#include "reference_reader.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

int srednia_main(int argc, char** argv); // main.cpp, built under this name

namespace {

// A line to standard error, and how much of standard output had been written before it.
struct ErrorLine {
    std::size_t output_before;
    std::string text;
};

struct Dialogue {
    std::string output;
    std::vector<ErrorLine> errors;
    int status = 0;

    void error(std::string_view text)
    {
        errors.push_back({output.size(), std::string(text) + "\n"});
    }
};

// The dialogue as the rules have it: prompts, answers asked for again after bad text, the mean of
// the grades in single precision, and no mean when the input ends first.
Dialogue reference_dialogue(std::string_view input)
{
    Dialogue made;
    reference::Reader reader(input);
    const auto ask = [&](const std::string& prompt, bool count, std::string_view bad) {
        for (;;) {
            made.output += prompt;
            const reference::Expected answer = reader.read(count);
            if (answer.status == ReadStatus::number || answer.status == ReadStatus::end_of_input) {
                return answer;
            }
            made.error(answer.status == ReadStatus::out_of_range
                           ? "Niepoprawna ilosc ocen, najwieksza mozliwa to 2147483647."
                           : bad);
            reader.drop_rest_of_line();
        }
    };
    const auto no_mean = [&] {
        made.error(reader.utf16() ? "Plik z ocenami jest zapisany w UTF-16: zapisz go jako UTF-8 "
                                    "(w Notatniku: Zapisz jako, Kodowanie: UTF-8)."
                                  : "Brak danych wejsciowych, nie mozna obliczyc sredniej.");
        made.status = 1;
        return made;
    };

    const reference::Expected count =
        ask("Podaj ilosc twoich ocen: ", true, "Niepoprawna ilosc ocen, podaj liczbe calkowita.");
    if (count.status == ReadStatus::end_of_input) {
        return no_mean();
    }
    const auto grade_count = static_cast<std::int64_t>(count.value);
    float running_sum = 0.0F;
    for (std::int64_t grade_index = 1; grade_index <= grade_count; ++grade_index) {
        const reference::Expected grade =
            ask("Podaj ocene z kolei " + std::to_string(grade_index) + ": ", false,
                "Niepoprawna ocena, podaj liczbe, np. 4.5");
        if (grade.status == ReadStatus::end_of_input) {
            return no_mean();
        }
        running_sum += static_cast<float>(grade.value);
    }
    if (grade_count > 0) {
        running_sum =
            static_cast<float>(static_cast<double>(running_sum) / static_cast<double>(grade_count));
    }
    std::array<char, 64> mean{};
    std::snprintf(mean.data(), mean.size(), "%g", static_cast<double>(running_sum));
    // A NaN's sign means nothing to a user: it is written without one.
    made.output +=
        "Twoja srednia to: " + std::string(std::isnan(running_sum) ? "nan" : mean.data()) + "\n";
    return made;
}

// The error lines written while standard output had taken this much.
std::string errors_up_to(const Dialogue& dialogue, std::size_t output_written)
{
    std::string written;
    for (const ErrorLine& line : dialogue.errors) {
        if (line.output_before <= output_written) {
            written += line.text;
        }
    }
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    FuzzStreams& streams = fuzz_streams();
    streams = FuzzStreams{};
    streams.input = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    streams.piece_size = 1 + (choice & 0x3f) * 97;
    const bool output_may_fail = (choice & 0x40) != 0;
    if (output_may_fail) {
        streams.output_room = static_cast<std::size_t>(choice & 0x3f) * 31;
    }

    std::array<char, 8> name{"srednia"};
    std::array<char*, 2> arguments{name.data(), nullptr};
    const int status = srednia_main(1, arguments.data());
    const Dialogue expected = reference_dialogue(streams.input);

    if (!output_may_fail || streams.output == expected.output) {
        // Everything was written: the whole dialogue, exactly.
        if (streams.output != expected.output || status != expected.status ||
            streams.errors != errors_up_to(expected, expected.output.size())) {
            __builtin_trap();
        }
        return 0;
    }
    // Output was lost at a flush: what reached it is the dialogue's beginning, the errors are
    // those written before the lost part, and then the loss is reported.
    if (status != 1 || !expected.output.starts_with(streams.output) ||
        streams.errors != errors_up_to(expected, streams.output.size()) +
                              "Blad zapisu na standardowe wyjscie.\n") {
        __builtin_trap();
    }
    return 0;
}
