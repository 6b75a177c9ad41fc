// Start-up code of the host vsmodem: a simulated PC with a colour 80x25 text
// screen, its tick clock on the host's monotonic clock, and the terminal as
// screen and keyboard. The launcher's own main runs on that machine.
#include <stdio.h>
#include "platform/host/sim.h"
#include "platform/host/term/terminal.h"

extern "C" int __real_main();

extern "C" int __wrap_main() {
    sim::reset();
    sim::use_monotonic_clock();
    if (!terminal_start()) return 1;
    int status;
    try {
        status = __real_main();
    } catch (const sim::ProgramExit& e) {
        status = e.status;
    } catch (...) {
        terminal_stop();  // give the terminal back before the error is reported
        throw;
    }
    terminal_stop();
    return status;
}
