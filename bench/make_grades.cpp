// Writes a grade file: the count first, then the grades, the same file every time for the same
// kind and count.
//
//   make_grades plain COUNT > grades.txt
//   make_grades long COUNT > grades.txt
//
// plain: one school grade a line, as a student types them (4, 4.5, 4.75).
// long: grades as a spreadsheet exports them or another program computes them: 3 to 9
// significant digits (4.333333, 3.8413340), about a third with an exponent (4.3333e0, 43e-1),
// some with a '+', and separated by line ends, CR LF, tabs and blanks, several to a line.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A fixed linear congruential sequence (Knuth's MMIX constants), so the file never changes.
class Sequence {
  public:
    // A number from 0 to bound - 1.
    unsigned next(unsigned bound)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state_ >> 33) % bound);
    }

  private:
    std::uint64_t state_ = 20261220;
};

void write_plain_grade(Sequence& sequence)
{
    constexpr std::array<std::string_view, 11> grades{"1",   "2",    "2.5", "3",   "3.5", "4",
                                                      "4.5", "4.75", "5",   "5.5", "6"};
    const std::string_view grade = grades[sequence.next(grades.size())];
    std::fwrite(grade.data(), 1, grade.size(), stdout);
    std::fputc('\n', stdout);
}

void write_long_grade(Sequence& sequence)
{
    // The significant digits of a grade from 1 to 6.
    const unsigned digit_count = 3 + sequence.next(7);
    std::string digits(1, static_cast<char>('1' + sequence.next(6)));
    for (unsigned i = 1; i < digit_count; ++i) {
        digits += static_cast<char>('0' + sequence.next(10));
    }
    std::string grade = sequence.next(8) == 0 ? "+" : "";
    switch (sequence.next(6)) {
    case 0: // 4.3333e0
        grade += digits.substr(0, 1) + "." + digits.substr(1) + "e0";
        break;
    case 1: // 43333e-4
        grade += digits + "e-" + std::to_string(digit_count - 1);
        break;
    default: // 4.3333
        grade += digits.substr(0, 1) + "." + digits.substr(1);
        break;
    }
    constexpr std::array<std::string_view, 6> separators{"\n", "\n", "\r\n", "\t", " ", " "};
    grade += separators[sequence.next(separators.size())];
    std::fwrite(grade.data(), 1, grade.size(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "plain" && kind != "long") {
        std::fprintf(stderr, "usage: %s plain|long COUNT\n", argv[0]);
        return 2;
    }
    const long long grade_count = std::strtoll(argv[2], nullptr, 10);
    std::printf("%lld\n", grade_count);
    Sequence sequence;
    for (long long i = 0; i < grade_count; ++i) {
        if (kind == "plain") {
            write_plain_grade(sequence);
        }
        else {
            write_long_grade(sequence);
        }
    }
    return 0;
}
