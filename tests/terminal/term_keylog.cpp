// term_keylog FILE: the terminal front end's keys, as the simulated BIOS
// returns them, written to FILE one hexadecimal word a line until q is typed,
// after a line "ready" once the terminal is set up.
// Run by the key tests on a pseudo-terminal.
#include <stdio.h>
#include "platform/bios_services.h"
#include "platform/cpu.h"
#include "platform/host/sim.h"
#include "platform/host/term/terminal.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* log = fopen(argv[1], "w");
    if (!log) return 2;
    sim::reset();
    sim::use_monotonic_clock();
    if (!terminal_start()) return 1;
    // The terminal is set up (raw mode, keypad, the key table): what is typed
    // from now on is read as keys.
    fprintf(log, "ready\n");
    fflush(log);
    for (;;) {
        Regs r{};
        r.ah = KEYBOARD_READ;
        cpu_int(INT_KEYBOARD, r);
        fprintf(log, "%04X\n", r.ax);
        fflush(log);
        if ((r.ax & 0xFF) == 'q') break;
    }
    terminal_stop();
    fclose(log);
    return 0;
}
