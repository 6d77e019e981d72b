// Writes a grade file: the count on the first line, then one realistic school grade per line,
// the same file every time for the same count.
//
//   make_grades COUNT > grades.txt

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s COUNT\n", argv[0]);
        return 2;
    }
    const long long grade_count = std::strtoll(argv[1], nullptr, 10);
    constexpr std::array<std::string_view, 11> grades{"1",   "2",    "2.5", "3",   "3.5", "4",
                                                      "4.5", "4.75", "5",   "5.5", "6"};
    std::printf("%lld\n", grade_count);
    // A fixed linear congruential sequence (Knuth's MMIX constants), so the file never changes.
    std::uint64_t state = 20261220;
    for (long long i = 0; i < grade_count; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const std::string_view grade = grades[(state >> 33) % grades.size()];
        std::fwrite(grade.data(), 1, grade.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
