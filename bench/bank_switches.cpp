// Counts the bank window moves (VBE function 05h) that svgaprobe's line
// pattern makes in mode 101h, on the simulated adapter with one mode of a
// given window granularity, and prints them as rows of the bench table.
#include <stdio.h>
#include <stdint.h>
#include "platform/host/sim.h"
#include "platform/host/vbe_adapter.h"
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"

namespace {

constexpr uint8_t VBE_FN_WINDOW = 0x05;
constexpr uint16_t MEMORY_UNITS = 8;  // 512 KB in 64 KB units
constexpr uint32_t SCREEN_BYTES = 640u * 480u;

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

}  // namespace

int main() {
    const uint32_t banks = (SCREEN_BYTES + 65535) / 65536;
    printf("| bank switches, 640 x 480 pattern, 64 KB granularity | %zu |"
           " %u banks hold the screen; the window moves only when a pixel falls into another bank |\n",
           pattern_moves(64), banks);
    printf("| bank switches, 640 x 480 pattern, 4 KB granularity | %zu |"
           " the count at 64 KB: the same banks, 16 window positions apart |\n",
           pattern_moves(4));
    return 0;
}
