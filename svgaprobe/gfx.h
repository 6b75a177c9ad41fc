// Drawing in VBE mode 101h (640 x 480, 256 colours) through the 64 KB bank
// window A at segment A000h, and the display-start and scan-line services
// that the scroll tests use.
//
// Pixel offset o = y * gfx_bytes_per_line + x; bank = o / 65536; the byte at
// A000h:(o mod 65536) is the pixel's palette index. The window is moved only
// when a pixel falls into another bank than the last one.
#pragma once
#include <stdint.h>
#include "platform/bda.h"

enum : uint16_t {
    SEG_GRAPHICS_HIGH = SEG_GRAPHICS + 0x0800,  // the second 32 KB of the window
    VBE_MODE_640X480X256 = 0x101,
};

enum : uint8_t {
    COLOUR_WHITE = 15,
    COLOUR_BLACK = 0,
};

extern uint32_t gfx_bytes_per_line;
extern int16_t gfx_max_x;
extern int16_t gfx_max_y;
extern uint16_t vbe_bank_step;  // window positions per 64 KB bank
extern uint16_t gfx_bank;       // the bank window A was last set to

// Point window A at 64 KB bank `bank` (function 05h; status ignored).
void vbe_set_bank(uint16_t bank);
void gfx_put_pixel(int16_t x, int16_t y, uint8_t colour);
// Text in the video BIOS's 8 x 16 font, colour 15, transparent.
void gfx_text(int16_t x, int16_t y, const char* text);
// An integer line including both end points.
void gfx_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
// The fans from the centre to every fourth pixel of the edges, then the frame.
void gfx_test_pattern();
// Read the mode's geometry, set it and clear all display memory.
void vbe_set_mode_clear(uint16_t mode);
// Function 07h set, checked: first displayed pixel x of scan line y.
void vbe_set_display_start(uint16_t x, uint16_t y);
// 1 when function 07h sets 0, 0 and reads it back; 0 otherwise. Prints nothing.
int16_t vbe_display_start_works();

// The first graphics screen: mode 101h set and cleared, the pattern, and the
// texts that say what comes next.
void probe_pattern_screen();
// The graphics phase: save state, pattern, scroll tests, restore.
void probe_graphics();
