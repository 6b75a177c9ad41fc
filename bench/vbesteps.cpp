// VBESTEPS: times the steps of svgaprobe's graphics phase on the machine it
// runs on, by the BIOS tick count (which follows the wall clock in DOSBox and
// DOSBox-X), and writes VBESTEPS.TXT, one "step count ticks" line each:
//   clear    mode 101h set and all display memory cleared (vbe_set_mode_clear)
//   pattern  svgaprobe's line pattern (pixels, and the bank moves they need)
//   bank     function 05h alone, to banks 0 and 1 in turn
//   start    function 07h alone, display start (0, y)
//   wait     wait_ms(2) alone, svgaprobe's pause between two scroll steps
//   poke     a pixel written through the window, no bank move
//   frame    one frame of the display: from a start of the vertical retrace
//            to the next (port 3DAh bit 3)
//   retrace  of CALLS function 07h calls, how many came back during a
//            retrace (in place of ticks)
// Built like VBEDUMP, from svgaprobe's own code (tests/dos/svgaprobe/tools.mk).
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"
#include "svgaprobe/wait.h"

namespace {

enum : uint16_t {
    CALLS = 2000, WAITS = 500, POKES = 60000, FRAMES = 200,
    VGA_INPUT_STATUS = 0x3DA,  // input status register 1 (colour)
};
enum : uint8_t { VGA_VERTICAL_RETRACE = 0x08 };
// Reads of the status register before a retrace that does not come is given up.
enum : uint32_t { RETRACE_MAX_READS = 2000000 };

int16_t out = -1;
char line[64];

uint32_t ticks() { return bda_dword(BDA_TICKS); }

void put_line(const char* step, uint32_t count, uint32_t value) {
    int16_t n = str_format(line, sizeof line, "%s %ld %ld\r\n", step, (long)count, (long)value);
    dos_write(out, line, (uint16_t)n);
}

void put(const char* step, uint32_t count, uint32_t start) { put_line(step, count, ticks() - start); }

// Start on a tick's edge, so that a step's count is exact to one tick.
uint32_t edge() {
    uint32_t t = ticks();
    while (ticks() == t) {
    }
    return ticks();
}

bool in_retrace() { return port_in8(VGA_INPUT_STATUS) & VGA_VERTICAL_RETRACE; }

// Wait until the retrace bit reads `state`; false when it never does.
bool retrace_is(bool state) {
    for (uint32_t i = 0; i < RETRACE_MAX_READS; ++i)
        if (in_retrace() == state) return true;
    return false;
}

}  // namespace

int main() {
    VbeInfoBlock controller;
    Regs r{};
    vbe_call_block(VBE_FN_CONTROLLER_INFO, r, &controller);
    if (r.ax != VBE_STATUS_OK) return 1;
    vbe_total_kb = (int32_t)controller.TotalMemory * 64;
    out = dos_create("VBESTEPS.TXT", DOS_ATTR_NORMAL);
    if (out < 0) return 1;

    uint32_t t = edge();
    vbe_set_mode_clear(VBE_MODE_640X480X256);
    put("clear", 1, t);
    t = edge();
    gfx_test_pattern();
    put("pattern", 1, t);
    t = edge();
    for (uint16_t i = 0; i < CALLS; ++i) vbe_set_bank(i & 1);
    put("bank", CALLS, t);
    t = edge();
    for (uint16_t i = 0; i < CALLS; ++i) vbe_set_display_start(0, (uint16_t)(i % 480));
    put("start", CALLS, t);
    vbe_set_display_start(0, 0);
    t = edge();
    for (uint16_t i = 0; i < WAITS; ++i) wait_ms(2);
    put("wait", WAITS, t);
    vbe_set_bank(0);
    t = edge();
    for (uint16_t i = 0; i < POKES; ++i) far_poke8(SEG_GRAPHICS, i, (uint8_t)i);
    put("poke", POKES, t);

    t = edge();
    uint16_t frames = 0;
    while (frames < FRAMES && retrace_is(false) && retrace_is(true)) ++frames;
    put("frame", frames, t);
    uint16_t during = 0;
    for (uint16_t i = 0; i < CALLS; ++i) {
        vbe_set_display_start(0, (uint16_t)(i % 480));
        if (in_retrace()) ++during;
    }
    put_line("retrace", CALLS, during);

    dos_close(out);
    r = Regs{};
    r.ax = 0x0003;  // back to text mode
    cpu_int(INT_VIDEO, r);
    return 0;
}
