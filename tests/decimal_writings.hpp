#pragma once

// A decimal number, and the ways a grade may write it: for the tests that read the same value
// from each of its texts.

#include <cstddef>
#include <string>
#include <vector>

// The decimal digits, and the power of ten of the first.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The decimal written with its point after the first digit and an exponent; as an integer with
// an exponent; without an exponent, its point inside or around the digits; and with a 17th, zero
// digit.
inline std::vector<std::string> writings(const Decimal& decimal)
{
    const std::string& digits = decimal.digits;
    const int size = static_cast<int>(digits.size());
    std::vector<std::string> made;
    made.push_back(digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                   std::to_string(decimal.exponent));
    made.push_back(digits + "e" + std::to_string(decimal.exponent - size + 1));
    const int point = decimal.exponent + 1; // digits before the point
    if (point <= 0) {
        made.push_back("0." + std::string(static_cast<std::size_t>(-point), '0') + digits);
    }
    else if (point >= size) {
        made.push_back(digits + std::string(static_cast<std::size_t>(point - size), '0'));
    }
    else {
        made.push_back(digits.substr(0, static_cast<std::size_t>(point)) + "." +
                       digits.substr(static_cast<std::size_t>(point)));
    }
    made.push_back(digits + "0e" + std::to_string(decimal.exponent - size));
    return made;
}
