// The terminal front end of the host build: shows the simulated text screen
// in a terminal with its 16 colours and code page 437 characters, turns
// terminal keys into BIOS keystrokes, and sounds the bell.
#pragma once

// Take over the terminal and hook the simulated PC's key waits, polls and
// bell. Returns false with a message on stderr when the terminal cannot be used.
bool terminal_start();
// Draw the simulated screen now.
void terminal_refresh();
// Give the terminal back; the last screen stays printed in the shell.
void terminal_stop();
