#pragma once

// The closing wait: one fresh key press at the terminal, read without echo. Keys typed before the
// wait began do not end it. Without a terminal there is nobody to press a key, and it returns at
// once.
void wait_for_key();
