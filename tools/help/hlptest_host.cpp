// hlptest_script: the host twin of HLPTEST.COM. Runs the same test program
// on the simulated PC with keys from a key script and writes the same screen
// captures, for comparison with a DOSBox run.
//
//   hlptest_script --keys FILE --out DIR [ARGUMENTS...]
//
// Prints "status N", "keys A of B" and "captures N lost 0" as dosrun does.
#include <stdio.h>
#include <string>
#include <vector>
#include "platform/host/sim.h"
#include "tools/help/hlptest_run.h"
#include "tools/script/script_host.h"

int main(int argc, char** argv) {
    std::string keys_path, out_dir, arguments;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--keys" && i + 1 < argc) keys_path = argv[++i];
        else if (a == "--out" && i + 1 < argc) out_dir = argv[++i];
        else arguments += (arguments.empty() ? "" : " ") + a;
    }
    if (out_dir.empty()) {
        fprintf(stderr, "usage: hlptest_script --keys FILE --out DIR [ARGUMENTS...]\n");
        return 2;
    }
    std::vector<ScriptKey> keys;
    std::string message;
    if (!keys_path.empty() && !script_load(keys_path, keys, message)) {
        fprintf(stderr, "hlptest_script: %s\n", message.c_str());
        return 3;
    }
    sim::reset();
    sim::ticks_per_read = 1;
    ScriptOutcome outcome = script_run(keys, out_dir, [&] { return (int)hlptest_run(arguments.c_str()); });
    return script_report(outcome, keys.size());
}
