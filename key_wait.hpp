#pragma once

// The closing wait: one fresh key press at the terminal, read without echo. Keys typed before the
// wait began do not end it. Without a terminal there is nobody to press a key, and it returns at
// once.
void wait_for_key();

// Whether the console window was opened for the program alone, and closes when it ends, as
// Explorer opens one for a double-click or a drop on srednia.exe: a message that ends the program
// must then wait for a key to be read. A shell's window stays; so it is on Linux, where a window
// opened just for a program (xterm -e) is the program's to keep open.
bool console_closes_with_program();
