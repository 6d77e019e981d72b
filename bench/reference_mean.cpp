// The mean of a grade file computed independently of srednia's reader: C's strtod for each
// grade, rounded to single precision and added in single precision, divided in double.
// Prints the mean as "%g" does, the format of srednia's result line.
//
//   reference_mean < grades.txt

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main()
{
    std::string word;
    if (!(std::cin >> word)) {
        return 1;
    }
    const long grade_count = std::strtol(word.c_str(), nullptr, 10);
    float running_sum = 0.0F;
    for (long i = 0; i < grade_count; ++i) {
        if (!(std::cin >> word)) {
            return 1;
        }
        running_sum += static_cast<float>(std::strtod(word.c_str(), nullptr));
    }
    if (grade_count > 0) {
        running_sum =
            static_cast<float>(static_cast<double>(running_sum) / static_cast<double>(grade_count));
    }
    std::printf("%g\n", static_cast<double>(running_sum));
}
