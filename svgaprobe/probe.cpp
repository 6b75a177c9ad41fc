// The graphics phase of svgaprobe: save the video state, draw the pattern in
// mode 101h, scroll the display start over the rest of display memory, pan a
// 1024-pixel virtual screen, and restore the state and the old mode.
#include "platform/dos.h"
#include "platform/fmt.h"
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"
#include "svgaprobe/wait.h"

namespace {

enum : uint16_t {
    STATE_ALL = 0x000F,         // controller hardware, BIOS data, DAC and SVGA state
    STATE_BLOCK_BYTES = 64,
    PARAGRAPH_BYTES = 16,
    MAX_PARAGRAPHS = 0xFFFF,    // the largest block DOS can be asked for
    SCROLL_MEMORY_KB = 512,     // the scroll tests need this much display memory
    SCREEN_WIDTH = 640,
    SCREEN_HEIGHT = 480,
    VIRTUAL_LINE_PIXELS = 1024,
    STEP_WAIT_MS = 2,
    TEXT_LINE_BYTES = 80,
};

enum : uint8_t {
    STATE_SIZE = 0x00,          // DL of function 04h
    STATE_SAVE = 0x01,
    STATE_RESTORE = 0x02,
    SCAN_LINE_SET = 0x00,       // BL of function 06h
    SCAN_LINE_GET = 0x01,
    DISPLAY_START_GET = 0x01,   // BL of function 07h
};

uint16_t state_segment;  // the save-state block, kept until the program ends
uint16_t saved_mode;
char text_line[TEXT_LINE_BYTES];

void state_call(uint8_t subfunction) {
    Regs r{};
    r.dl = subfunction;
    r.cx = STATE_ALL;
    r.es = state_segment;
    r.bx = 0;
    vbe_call(VBE_FN_SAVE_RESTORE, r);
    vbe_check(VBE_FN_SAVE_RESTORE, r);
}

void step_to(uint16_t x, uint16_t y) {
    vbe_set_display_start(x, y);
    wait_ms(STEP_WAIT_MS);
}

// Scroll the display start down over the memory below the visible page and
// back up to line 0.
void vertical_scroll() {
    int32_t lines = gfx_bytes_per_line ? (int32_t)(((uint32_t)vbe_total_kb * 1024) / gfx_bytes_per_line) : 0;
    int32_t n = lines - SCREEN_HEIGHT;
    if (n > SCREEN_HEIGHT) n = SCREEN_HEIGHT;
    for (int32_t y = 0; y < n; ++y) step_to(0, (uint16_t)y);
    Regs r{};
    r.bx = DISPLAY_START_GET;
    vbe_call(VBE_FN_DISPLAY_START, r);
    vbe_check(VBE_FN_DISPLAY_START, r);
    for (int32_t y = r.dx; y >= 0; --y) step_to(0, (uint16_t)y);
}

// Mode 101h again with a 1024-pixel logical line; the pattern over the whole
// virtual screen; then pan the visible window around its edges.
void virtual_screen() {
    vbe_set_mode_clear(VBE_MODE_640X480X256);
    Regs r{};
    r.bl = SCAN_LINE_SET;
    r.cx = VIRTUAL_LINE_PIXELS;
    vbe_call(VBE_FN_SCAN_LINE, r);
    vbe_check(VBE_FN_SCAN_LINE, r);
    r = Regs{};
    r.bl = SCAN_LINE_GET;
    vbe_call(VBE_FN_SCAN_LINE, r);
    vbe_check(VBE_FN_SCAN_LINE, r);
    gfx_bytes_per_line = r.bx;
    gfx_max_x = (int16_t)(r.cx - 1);
    gfx_max_y = (int16_t)(r.dx - 1);

    gfx_test_pattern();
    gfx_text(20, 20, "Function 06h - Set/Get Logical Scan Line Length");
    str_format(text_line, sizeof text_line, "Virtual buffer now set to %d x %d pixels", gfx_max_x + 1,
               gfx_max_y + 1);
    gfx_text(20, 40, text_line);
    gfx_text(20, 60, "Press any key to perform horizontal scroll test...");
    probe_pause();

    int32_t xr = gfx_max_x - (SCREEN_WIDTH - 1), yr = gfx_max_y - (SCREEN_HEIGHT - 1);
    for (int32_t x = 0; x <= xr; ++x) step_to((uint16_t)x, 0);
    for (int32_t y = 0; y <= yr; ++y) step_to((uint16_t)xr, (uint16_t)y);
    for (int32_t x = xr; x >= 0; --x) step_to((uint16_t)x, (uint16_t)yr);
    for (int32_t y = yr; y >= 0; --y) step_to(0, (uint16_t)y);
    gfx_text(20, 100, "Press any key to return to text mode");
    probe_pause();
}

}  // namespace

void probe_pattern_screen() {
    vbe_set_mode_clear(VBE_MODE_640X480X256);
    gfx_test_pattern();
    gfx_text(20, 20, "Function 02h - Set Super VGA video mode");
    gfx_text(20, 40, "640 x 480 256 color graphics mode");
    if (vbe_total_kb >= SCROLL_MEMORY_KB) {
        gfx_text(20, 80, "Function 07h - Set/Get Display Start");
        gfx_text(20, 100, "Press any key to perform vertical scroll test...");
    } else {
        gfx_text(20, 60, "Press any key to return to text mode...");
    }
}

void probe_graphics() {
    Regs r{};
    r.dl = STATE_SIZE;
    r.cx = STATE_ALL;
    vbe_call(VBE_FN_SAVE_RESTORE, r);
    vbe_check(VBE_FN_SAVE_RESTORE, r);
    // 1024 blocks and more are 64 KB and more: count in 32 bits.
    uint32_t size = (uint32_t)r.bx * STATE_BLOCK_BYTES;
    stdout_printf("Saving current video state (%ld size buffer required)\n", (long)size);

    uint32_t paragraphs = size / PARAGRAPH_BYTES;
    if (paragraphs == 0) paragraphs = 1;
    if (paragraphs <= MAX_PARAGRAPHS) state_segment = dos_alloc((uint16_t)paragraphs);
    if (!state_segment) {
        stdout_printf("Out of memory\n");
        probe_exit(EXIT_FAILURE_STATUS);
    }
    state_call(STATE_SAVE);

    r = Regs{};
    vbe_call(VBE_FN_CURRENT_MODE, r);
    vbe_check(VBE_FN_CURRENT_MODE, r);
    saved_mode = r.bx;

    stdout_printf("Press a key to initialise 640x480 256 color graphics\n");
    probe_pause();

    probe_pattern_screen();
    probe_pause();

    if (vbe_total_kb >= SCROLL_MEMORY_KB) {
        if (!vbe_display_start_works()) {
            gfx_text(20, 140, "VBE does not support extended CRT addressing!");
            gfx_text(20, 160, "Press any key to return to text mode...");
            probe_pause();
        } else {
            vertical_scroll();
            gfx_text(20, 120, "Press any key to test wide virtual screen...");
            probe_pause();
            virtual_screen();
        }
    }

    state_call(STATE_RESTORE);
    r = Regs{};
    r.bx = saved_mode;
    vbe_call(VBE_FN_SET_MODE, r);
    vbe_check(VBE_FN_SET_MODE, r);
    stdout_printf("Back in text mode\n");
}
