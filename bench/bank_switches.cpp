// Counts the bank window moves (VBE function 05h) that svgaprobe's line
// pattern makes in mode 101h, on the simulated adapter with one mode of a
// given window granularity, and the calls of functions 05h and 07h in its
// whole graphics phase on an adapter of 2 MB (as DOSBox's and DOSBox-X's),
// and prints them as rows of the bench table.
#include <stdio.h>
#include <stdint.h>
#include "platform/host/pit.h"
#include "platform/host/sim.h"
#include "platform/host/vbe_adapter.h"
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"

namespace {

constexpr uint16_t MEMORY_UNITS = 8;  // 512 KB in 64 KB units
constexpr uint16_t EMULATOR_MEMORY_UNITS = 32;  // 2 MB
constexpr uint32_t SCREEN_BYTES = 640u * 480u;
constexpr uint32_t PIT_STEP = 100;  // timer counts per latch: the waits end at once
constexpr uint16_t KEY_ENTER = 0x1C0D;

size_t pattern_moves(uint16_t granularity_kb) {
    sim::reset();
    vbe_sim::Adapter adapter = vbe_sim::default_adapter();
    adapter.total_memory = MEMORY_UNITS;
    adapter.modes = {vbe_sim::graphics_mode(VBE_MODE_640X480X256, 640, 480, 8, 4, granularity_kb)};
    vbe_sim::install(adapter);
    vbe_total_kb = MEMORY_UNITS * 64;
    vbe_set_mode_clear(VBE_MODE_640X480X256);
    size_t before = vbe_sim::count_calls(VBE_FN_WINDOW);
    gfx_test_pattern();
    return vbe_sim::count_calls(VBE_FN_WINDOW) - before;
}

struct PhaseCalls {
    size_t window, display_start;
};

// svgaprobe's graphics phase (probe_graphics), every pause answered with Enter.
PhaseCalls graphics_phase_calls() {
    sim::reset();
    vbe_sim::Adapter adapter = vbe_sim::default_adapter();
    adapter.total_memory = EMULATOR_MEMORY_UNITS;
    adapter.modes = {vbe_sim::graphics_mode(VBE_MODE_640X480X256, 640, 480, 8, 4, 64)};
    vbe_sim::install(adapter);
    pit_sim::install(PIT_STEP);
    sim::on_key_wait = [] { sim::key_push(KEY_ENTER); };
    vbe_total_kb = EMULATOR_MEMORY_UNITS * 64;
    try {
        probe_graphics();
    } catch (const sim::ProgramExit&) {
        return PhaseCalls{0, 0};  // a failed call: no figure
    }
    sim::on_key_wait = nullptr;
    return PhaseCalls{vbe_sim::count_calls(VBE_FN_WINDOW), vbe_sim::count_calls(VBE_FN_DISPLAY_START)};
}

}  // namespace

int main() {
    const uint32_t banks = (SCREEN_BYTES + 65535) / 65536;
    printf("| bank switches, 640 x 480 pattern, 64 KB granularity | %zu |"
           " %u banks hold the screen; the window moves only when a pixel falls into another bank |\n",
           pattern_moves(64), banks);
    printf("| bank switches, 640 x 480 pattern, 4 KB granularity | %zu |"
           " the count at 64 KB: the same banks, 16 window positions apart |\n",
           pattern_moves(4));
    PhaseCalls phase = graphics_phase_calls();
    printf("| VBE function 05h calls, svgaprobe's graphics phase, 2 MB | %zu |"
           " the clearing of 2 MB (32 banks) twice, the 640 x 480 pattern and the one over the"
           " 1024 x 2048 virtual screen, their texts |\n", phase.window);
    printf("| VBE function 07h calls, svgaprobe's graphics phase, 2 MB | %zu |"
           " 2 in the support check, 480 scroll steps down, a get, 480 back up, 3,908 pan steps;"
           " a 2 ms wait after each step |\n", phase.display_start);
    return 0;
}
