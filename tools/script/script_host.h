// Key scripts on the simulated PC: the host twin of the DOS key feeder.
//
// A host program that runs some of our code (the launcher's main, the help
// viewer ...) calls script_run with the keys of a script; the keys are typed
// as the feeder types them in DOSBox, and the screen is captured in the same
// file format (tools/script/capture_format.h) at the same moments, so that a
// test can compare the two runs capture by capture.
//
// Typing rules, as in the feeder: a plain key is typed when the program
// waits for a key and none is queued; a timed key (WAIT n) once n ticks have
// passed since the previous key, also while the program only polls. The
// simulated clock moves only when the program reads it (sim::ticks_per_read)
// or when a timed key is typed into a wait.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "tools/script/capture_format.h"
#include "tools/script/keyscript.h"

struct ScriptOutcome {
    bool ended = false;       // the program returned or ended through DOS
    int status = -1;          // its exit status when it ended
    bool stalled = false;     // it waited for a key after the last one
    uint16_t keys_typed = 0;
    uint16_t captures = 0;    // key waits captured (the final screen not counted)
    std::string error;        // a capture could not be written, or another failure
};

// Read and parse a key script file; false with `message` set on failure.
bool script_load(const std::string& path, std::vector<ScriptKey>& keys, std::string& message);

// The current simulated text screen as a capture file's bytes.
std::vector<uint8_t> capture_screen(uint8_t kind, uint16_t sequence, uint16_t keys_typed);

// Write bytes to a file; false on failure.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Run `program` on the simulated PC (already reset by the caller) with the
// keys typed as described above; write CAPnnn.SCR at each key wait and
// FINAL.SCR at the end into `out_dir` (the program's own files go to the
// current directory). A program that returns gives its result as status; one
// that ends through DOS gives the status it passed.
ScriptOutcome script_run(const std::vector<ScriptKey>& keys, const std::string& out_dir,
                         const std::function<int()>& program);

// Print the outcome as dosrun does ("status N", "keys A of B", "captures N
// lost 0", then any stall, simulated-PC violation or error) and return the
// exit code of a twin: 0 when the program ended cleanly, 3 otherwise.
int script_report(const ScriptOutcome& outcome, size_t keys_in_script);
