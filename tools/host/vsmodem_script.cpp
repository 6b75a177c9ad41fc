// Start-up code of vsmodem_script: the launcher's own main on the simulated
// PC, its keys typed from a key script and its screen captured at every key
// wait, in the files the DOS key feeder writes, so that a test can compare a
// DOSBox run with this one.
//
//   vsmodem_script --keys FILE --out DIR [--columns N] [--rows N] [--mono]
//                  [--real-time] [--listen PORT] [--com N]
//                  [--null-listen PORT | --null-call PORT] [--null-com N]
//
// The tick count moves on at each read, so that waits end at once; with
// --real-time it follows the host's clock instead, as a call to a peer on the
// loopback needs when the peer's own timing matters (a far end that hangs up
// while the launcher pauses).
// The modem and the game are the host launcher's (tools/vsiege/host_line.h).
// The launcher's files go to the current directory. Prints "status N" (or
// "status none"), "keys A of B" and "captures N lost 0"; exits with 0 when
// the program ended, 3 when it did not or a capture could not be written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "platform/host/sim.h"
#include "tools/script/script_host.h"
#include "tools/vsiege/host_line.h"

extern "C" int __real_main();

namespace {
int usage() {
    fprintf(stderr, "usage: vsmodem_script --keys FILE --out DIR [--columns N] [--rows N] [--mono]"
                    " [--real-time] [--listen PORT] [--com N] [--null-listen PORT | --null-call PORT] [--null-com N]\n");
    return 2;
}
}  // namespace

extern "C" int __wrap_main(int argc, char** argv) {
    HostLineOptions line;
    std::string line_error;
    if (!host_line_options(argc, argv, line, line_error)) {
        fprintf(stderr, "vsmodem_script: %s\n", line_error.c_str());
        return usage();
    }
    std::string keys_path, out_dir;
    sim::MachineConfig machine;
    bool real_time = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--keys" && has_value) keys_path = argv[++i];
        else if (a == "--out" && has_value) out_dir = argv[++i];
        else if (a == "--columns" && has_value) machine.columns = (uint8_t)atoi(argv[++i]);
        else if (a == "--rows" && has_value) machine.rows = (uint8_t)atoi(argv[++i]);
        else if (a == "--mono") machine.monochrome = true;
        else if (a == "--real-time") real_time = true;
        else return usage();
    }
    if (out_dir.empty()) return usage();

    std::vector<ScriptKey> keys;
    std::string message;
    if (!keys_path.empty() && !script_load(keys_path, keys, message)) {
        fprintf(stderr, "vsmodem_script: %s\n", message.c_str());
        return 3;
    }
    sim::reset(machine);
    if (real_time) sim::use_monotonic_clock();
    else sim::ticks_per_read = 1;  // busy waits on the tick count end
    if (!host_line_start(line, line_error)) {
        fprintf(stderr, "vsmodem_script: %s\n", line_error.c_str());
        return 3;
    }
    ScriptOutcome outcome = script_run(keys, out_dir, [] { return __real_main(); });

    return script_report(outcome, keys.size());
}
