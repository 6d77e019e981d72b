// Fuzzes the number reader against the reference reading of the same bytes (reference_reader.hpp).
// Every result, and every grade's value bit for bit, must agree.
//
// The first input byte chooses how the reader gets its input (all at once, or in pieces of 1 to
// 16 bytes) and which of the reads are counts; the rest is the input.

#include "memory_console.hpp"
#include "reference_reader.hpp"

#include <bit>
#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::setlocale(LC_ALL, "C");
    const std::uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t piece_size = (choice & 0x80) != 0 ? input.size() + 1 : 1 + (choice & 0x0f);

    MemoryConsole memory{std::string(input), piece_size};
    Console& reader = memory.console();
    reference::Reader reference(input);

    for (unsigned read = 0;; ++read) {
        // Bits 4 to 6 of the choice say which of each three reads are counts, in turn.
        const bool count = ((choice >> 4) & (1U << (read % 3))) != 0;
        const reference::Expected expected = reference.read(count);
        ReadStatus status{};
        double value = 0;
        if (count) {
            const auto result = reader.read_count();
            status = result.status;
            value = result.number;
        }
        else {
            const auto result = reader.read_grade();
            status = result.status;
            value = result.number;
        }
        if (status != expected.status) {
            __builtin_trap();
        }
        if (status == ReadStatus::end_of_input) {
            if (reader.input_is_utf16() != reference.utf16()) {
                __builtin_trap();
            }
            return 0;
        }
        if (status == ReadStatus::number &&
            std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected.value)) {
            __builtin_trap();
        }
        if (status == ReadStatus::bad_text || status == ReadStatus::out_of_range) {
            reader.drop_rest_of_line();
            reference.drop_rest_of_line();
        }
    }
}
