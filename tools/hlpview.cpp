// hlpview FILE: a preview of a help file for its authors. Opens the help
// viewer on FILE in this terminal, over the simulated PC as the host vsmodem
// runs, and ends when the viewer is left with ESC.
#include <stdio.h>
#include "console/palette.h"
#include "console/screen.h"
#include "help/help.h"
#include "platform/host/sim.h"
#include "platform/host/term/terminal.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    sim::reset();
    sim::use_monotonic_clock();
    if (!terminal_start()) return 1;
    int16_t result = 0;
    try {
        if (scr_init(1, SCR_NO_MODE, SCR_NO_FONT)) {
            scr_set_look(LOOK_HELP_TEXT);
            scr_clear();
            result = help_view(argv[1]);
        }
    } catch (const sim::ProgramExit&) {
    }
    terminal_stop();
    return result == 1 ? 0 : 1;
}
