/*
 * Keeps the wording a test expects in one place: fixed messages are constants, and functions build
 * those that carry a number, a name or a mean. The texts hold plain "\n", so a test that reads a
 * terminal converts them first, here with at_terminal. SREDNIA_VERSION has to be defined as a
 * string literal before this header is included.
 */
#pragma once

// The program's texts as a user sees them, for the tests that run it: each line end as "\n".

#include <string>
#include <string_view>

namespace texts {

// Ends in a blank and no line end, as the answer follows on the same line.
inline const std::string count_prompt = "Podaj ilosc twoich ocen: ";

inline std::string grade_prompt(long long grade_index)
{
    return "Podaj ocene z kolei " + std::to_string(grade_index) + ": ";
}

// The mean comes as text, so a test fixes its exact digits: "4.5" gives "Twoja srednia to: 4.5\n".
inline std::string result(std::string_view mean)
{
    return "Twoja srednia to: " + std::string(mean) + "\n";
}

inline const std::string bad_count = "Niepoprawna ilosc ocen, podaj liczbe calkowita.\n";
inline const std::string count_out_of_range =
    "Niepoprawna ilosc ocen, najwieksza mozliwa to 2147483647.\n";
inline const std::string bad_grade = "Niepoprawna ocena, podaj liczbe, np. 4.5\n";
inline const std::string no_input = "Brak danych wejsciowych, nie mozna obliczyc sredniej.\n";
inline const std::string utf16_input = "Plik z ocenami jest zapisany w UTF-16: zapisz go jako "
                                       "UTF-8 (w Notatniku: Zapisz jako, Kodowanie: UTF-8).\n";
inline const std::string output_lost = "Blad zapisu na standardowe wyjscie.\n";

// The order matters: file_problem uses the values as indexes into its reasons.
enum class FileProblem : unsigned char {
    no_such_file,
    no_permission,
    directory,
    invalid_name,
    name_too_long
};

inline std::string file_problem(std::string_view name, FileProblem problem)
{
    // One reason for each FileProblem, in the same order: directory is 2 and picks "to jest
    // katalog, nie plik".
    const char* const reasons[] = {"nie ma takiego pliku", "brak uprawnien do odczytu",
                                   "to jest katalog, nie plik", "niedozwolona nazwa pliku",
                                   "za dluga nazwa pliku"};
    return "Nie mozna odczytac pliku " + std::string(name) + ": " +
           reasons[static_cast<int>(problem)] + ".\n";
}

inline std::string unknown_option(std::string_view option)
{
    return "Nieznana opcja: " + std::string(option) + ". Pomoc: srednia --help\n";
}

inline std::string second_file(std::string_view name)
{
    return "Mozna podac tylko jeden plik, a podano tez: " + std::string(name) +
           ". Pomoc: srednia --help\n";
}

inline const std::string usage =
    "Uzycie: srednia [PLIK]\n"
    "Pyta o liczbe ocen i o kazda ocene po kolei, a potem podaje ich srednia.\n"
    "Odpowiedzi czyta z pliku PLIK, a bez niego (albo gdy PLIK to -)\n"
    "ze standardowego wejscia.\n"
    "  --help     pokazuje ten opis (w Windows takze /?)\n"
    "  --version  pokazuje wersje programu\n"
    "Wiecej: man srednia, a w Windows plik CZYTAJ.txt obok programu.\n";

inline const std::string version = "srednia " SREDNIA_VERSION "\n";

// As a terminal shows the text: each line end as CR LF.
inline std::string at_terminal(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        // A "\r" already there is kept, so converting a text twice would give "\r\r\n".
        shown += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return shown;
}

} // namespace texts
