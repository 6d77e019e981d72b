// The closing wait on Windows: one key from the console, read by the C run-time's _getch.

#include "key_wait.hpp"

#include <conio.h>
#include <windows.h>

void wait_for_key()
{
    // The console's own input, whatever standard input is redirected to. A process without a
    // console has none, and nobody to press a key.
    const HANDLE console_input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    const bool is_console = GetConsoleMode(console_input, &mode) != 0;
    if (is_console) {
        // Keys typed before the wait, such as the line end after the last grade, do not end it.
        FlushConsoleInputBuffer(console_input);
    }
    CloseHandle(console_input);
    if (is_console) {
        _getch();
    }
}

bool console_closes_with_program()
{
    // In cmd or PowerShell the console's process list holds the shell as well.
    DWORD process = 0;
    return GetConsoleProcessList(&process, 1) == 1;
}
