// The textbook way to write this program, as the baseline to measure srednia against: formatted
// stream extraction, with std::cin tied to std::cout as it is by default.

#include <iostream>

int main()
{
    int grade_count = 0;
    std::cout << "Podaj ilosc twoich ocen: ";
    std::cin >> grade_count;
    float running_sum = 0.0F;
    float grade = 0.0F;
    for (int grade_index = 1; grade_index <= grade_count; ++grade_index) {
        std::cout << "Podaj ocene z kolei " << grade_index << ": ";
        std::cin >> grade;
        running_sum += grade;
    }
    if (grade_count > 0) {
        running_sum = static_cast<float>(static_cast<double>(running_sum) / grade_count);
    }
    std::cout << "Twoja srednia to: " << running_sum << std::endl;
}
