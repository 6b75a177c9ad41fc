// Start-up code of the host vsmodem: a simulated PC with a colour 80x25 text
// screen, its tick clock on the host's monotonic clock, and the terminal as
// screen and keyboard, and a modem on COM1 whose calls are TCP connections
// on the loopback address (tools/vsiege/host_line.h: --listen PORT to take
// calls, --com N for another channel). The launcher's own main runs on that
// machine.
#include <stdio.h>
#include <string>
#include "platform/host/sim.h"
#include "platform/host/term/terminal.h"
#include "tools/vsiege/host_line.h"

extern "C" int __real_main();

extern "C" int __wrap_main(int argc, char** argv) {
    HostLineOptions line;
    std::string error;
    if (!host_line_options(argc, argv, line, error) || argc > 1) {
        fprintf(stderr, "vsmodem: %s\nusage: vsmodem [--listen PORT] [--com N] [--null-listen PORT | --null-call PORT] [--null-com N]\n",
                error.empty() ? "unknown option" : error.c_str());
        return 2;
    }
    sim::reset();
    sim::use_monotonic_clock();
    if (!host_line_start(line, error)) {
        fprintf(stderr, "vsmodem: %s\n", error.c_str());
        return 2;
    }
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
