// Fuzzes the whole dialogue: the program's own main, with arbitrary bytes as standard input, and
// standard output that may fail at a chosen point. It must end with status 0 after its result
// line, or with status 1 after saying why there is none.
//
// The first input byte chooses the size of the pieces standard input arrives in, and whether
// standard output fails; the rest is standard input.

#include "fuzz_streams.hpp"

#include <cstdint>
#include <string_view>

int srednia_main(); // main.cpp, built under this name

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
    if ((choice & 0x40) != 0) {
        streams.output_room = static_cast<std::size_t>(choice & 0x3f) * 31;
    }

    const int status = srednia_main();

    const std::string_view output = streams.output;
    const bool has_result = output.find("Twoja srednia to: ") != std::string_view::npos;
    if (status == 0) {
        if (!has_result || output.back() != '\n' || !streams.errors_end_with("")) {
            __builtin_trap();
        }
    }
    else if (status == 1) {
        if (!streams.errors_end_with("Brak danych wejsciowych, nie mozna obliczyc sredniej.") &&
            !streams.errors_end_with("Blad zapisu na standardowe wyjscie.")) {
            __builtin_trap();
        }
    }
    else {
        __builtin_trap();
    }
    return 0;
}
