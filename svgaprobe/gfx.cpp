// Drawing through the bank window of VBE mode 101h, and the display-start
// services of the scroll tests.
#include "svgaprobe/gfx.h"
#include "platform/fmt.h"
#include "svgaprobe/vbe.h"

// This and the next three values are set by vbe_set_mode_clear, which must run before anything is
// drawn.
uint32_t gfx_bytes_per_line;
int16_t gfx_max_x;
int16_t gfx_max_y;
// Window granules per 64 KB bank: a granularity of 4 KB gives 16.
uint16_t vbe_bank_step;
// The bank now in the window. Bank 255 would start at offset 16,711,680, far beyond a 640 x 480
// picture, so the first pixel cannot mistake the start value for its own bank.
uint16_t gfx_bank = 255;

namespace {

enum : uint16_t {
    BANK_SIZE_KB = 64,
    HALF_WINDOW = 0x8000,          // one block fill: a 16-bit count cannot cover 64 KB
    VIDEO_FN_CHARACTER_SET = 0x1130,
    FONT_8X16 = 0x06,              // BH of function 1130h: the 8 x 16 ROM font
    GLYPH_BYTES = 16,
    GLYPH_WIDTH = 8,
    PATTERN_STEP = 4,
    // As a modulus this keeps the fan's colours within 0..254.
    PATTERN_COLOURS = 255,
};

enum : uint8_t {
    WINDOW_SET = 0x00,      // BH of function 05h
    WINDOW_A = 0x00,        // BL of function 05h
    DISPLAY_START_SET = 0x00,
    DISPLAY_START_GET = 0x01,
};

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

// The BIOS takes the window position in granules, not in banks: with a step of 16, bank 3 becomes
// position 48. Code that moves the window any other way must update gfx_bank too, or gfx_put_pixel
// will write into the wrong bank.
void vbe_set_bank(uint16_t bank) {
    Regs r{};
    r.bh = WINDOW_SET;
    r.bl = WINDOW_A;
    r.dx = (uint16_t)(bank * vbe_bank_step);
    vbe_call(VBE_FN_WINDOW, r);
    gfx_bank = bank;
}

// Splits the linear offset into bank (high 16 bits) and window offset (low 16). With 640 bytes per
// line, pixel (100, 200) is at 128,100: bank 1, offset 62,564. The BIOS is called only when the
// bank changes. Nothing is clipped, so callers must keep x and y on the screen.
void gfx_put_pixel(int16_t x, int16_t y, uint8_t colour) {
    uint32_t o = (uint32_t)((int32_t)y * (int32_t)gfx_bytes_per_line + x);
    uint16_t bank = (uint16_t)(o >> 16);
    if (bank != gfx_bank) vbe_set_bank(bank);
    far_poke8(SEG_GRAPHICS, (uint16_t)o, colour);
}

// Asks the video BIOS for its ROM font, returned in ES:BP, and plots each set bit as a white
// pixel. Clear bits are skipped, so the background shows through. There is no wrapping and no
// line-feed handling.
void gfx_text(int16_t x, int16_t y, const char* text) {
    Regs r{};
    r.ax = VIDEO_FN_CHARACTER_SET;
    r.bh = FONT_8X16;
    cpu_int(INT_VIDEO, r);
    uint16_t font_seg = r.es, font_off = r.bp;
    for (const char* p = text; *p; ++p, x = (int16_t)(x + GLYPH_WIDTH)) {
        // The cast to uint8_t keeps characters above 127 from giving a negative index. "A" (65)
        // starts 1,040 bytes into the font.
        uint16_t glyph = (uint16_t)(font_off + (uint8_t)*p * GLYPH_BYTES);
        for (int row = 0; row < GLYPH_BYTES; ++row) {
            uint8_t bits = far_peek8(font_seg, (uint16_t)(glyph + row));
            for (int k = 0; k < GLYPH_WIDTH; ++k)
                if (bits & (0x80 >> k)) gfx_put_pixel((int16_t)(x + k), (int16_t)(y + row), COLOUR_WHITE);
        }
    }
}

// Bresenham's algorithm with both end points drawn: one step per pixel along the longer axis,
// while the sign of d decides whether the shorter axis moves too. From (0,0) to (4,2), d starts at
// 0 and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
void gfx_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    int32_t ax = magnitude(x2 - x1), ay = magnitude(y2 - y1);
    if (ay <= ax) {  // x-major, equal slopes and a single point included
        // Swapping the ends lets the loop count upwards, and gives the same pixels whichever end
        // is named first. It must come before s is worked out.
        if (x2 < x1) {
            int16_t t = x1; x1 = x2; x2 = t;
            t = y1; y1 = y2; y2 = t;
        }
        // A horizontal line gets s = -1, but d then stays negative and y never moves.
        int32_t s = y2 > y1 ? 1 : -1;
        int32_t d = 2 * ay - ax, straight = 2 * ay, diagonal = 2 * (ay - ax);
        gfx_put_pixel(x1, y1, colour);
        int32_t y = y1;
        for (int32_t x = x1 + 1; x <= x2; ++x) {
            if (d < 0) {
                d += straight;
            } else {
                d += diagonal;
                y += s;
            }
            gfx_put_pixel((int16_t)x, (int16_t)y, colour);
        }
    } else {  // y-major
        // The same method with the axes exchanged; y1 and y2 always differ here.
        if (y2 < y1) {
            int16_t t = x1; x1 = x2; x2 = t;
            t = y1; y1 = y2; y2 = t;
        }
        int32_t s = x2 > x1 ? 1 : -1;
        int32_t d = 2 * ax - ay, straight = 2 * ax, diagonal = 2 * (ax - ay);
        gfx_put_pixel(x1, y1, colour);
        int32_t x = x1;
        for (int32_t y = y1 + 1; y <= y2; ++y) {
            if (d < 0) {
                d += straight;
            } else {
                d += diagonal;
                x += s;
            }
            gfx_put_pixel((int16_t)x, (int16_t)y, colour);
        }
    }
}

// Draws a fan from the centre to every fourth pixel of the four edges. The colours wrap at 255,
// which is no multiple of the step, so each round is shifted: i = 256 gives 1, 2, 3 and 4.
void gfx_test_pattern() {
    int16_t X = gfx_max_x, Y = gfx_max_y;
    int16_t cx = (int16_t)(X / 2), cy = (int16_t)(Y / 2);
    for (int32_t i = 0; i < X; i += PATTERN_STEP) {
        gfx_line(cx, cy, (int16_t)i, 0, (uint8_t)(i % PATTERN_COLOURS));
        gfx_line(cx, cy, (int16_t)i, Y, (uint8_t)((i + 1) % PATTERN_COLOURS));
    }
    for (int32_t i = 0; i < Y; i += PATTERN_STEP) {
        gfx_line(cx, cy, 0, (int16_t)i, (uint8_t)((i + 2) % PATTERN_COLOURS));
        gfx_line(cx, cy, X, (int16_t)i, (uint8_t)((i + 3) % PATTERN_COLOURS));
    }
    // The frame comes last so that it stays unbroken over the ends of the fan.
    gfx_line(0, 0, X, 0, COLOUR_WHITE);
    gfx_line(0, 0, 0, Y, COLOUR_WHITE);
    gfx_line(X, 0, X, Y, COLOUR_WHITE);
    gfx_line(0, Y, X, Y, COLOUR_WHITE);
}

// The granularity is tested before the mode is set, so a refusal is printed while the previous
// mode is still up. vbe_total_kb must already hold the card's memory size.
void vbe_set_mode_clear(uint16_t mode) {
    ModeInfoBlock info;
    vbe_mode_info(mode, info);
    // Banks are 64 KB apart: a granularity that does not divide 64 KB cannot
    // reach them exactly, and drawing would land in the wrong place.
    if (info.WinGranularity == 0 || BANK_SIZE_KB % info.WinGranularity != 0) {
        stdout_printf("Window granularity of %d KB not supported\n", (int16_t)info.WinGranularity);
        probe_exit(EXIT_FAILURE_STATUS);
    }

    Regs r{};
    r.bx = mode;
    vbe_call(VBE_FN_SET_MODE, r);
    vbe_check(VBE_FN_SET_MODE, r);

    gfx_bytes_per_line = info.BytesPerScanLine;
    gfx_max_x = (int16_t)(info.XResolution - 1);
    gfx_max_y = (int16_t)(info.YResolution - 1);
    // Must be set before the loop below, because vbe_set_bank multiplies by it.
    vbe_bank_step = (uint16_t)(BANK_SIZE_KB / info.WinGranularity);

    // Clears all whole banks, not just the visible picture, since the display start can be moved
    // into the rest. 1,024 KB makes 16 banks.
    uint32_t banks = (uint32_t)vbe_total_kb / BANK_SIZE_KB;
    for (uint32_t b = 0; b < banks; ++b) {
        vbe_set_bank((uint16_t)b);
        far_fill(SEG_GRAPHICS, 0, 0, HALF_WINDOW);
        far_fill(SEG_GRAPHICS_HIGH, 0, 0, HALF_WINDOW);
    }
}

void vbe_set_display_start(uint16_t x, uint16_t y) {
    Regs r{};
    r.bx = DISPLAY_START_SET;
    r.cx = x;
    r.dx = y;
    vbe_call(VBE_FN_DISPLAY_START, r);
    vbe_check(VBE_FN_DISPLAY_START, r);
}

// Sets the start to (0, 0) and reads it back; a BIOS that accepts the call but reports another
// position counts as not working. AX is tested here rather than through vbe_check, so that a
// failure becomes the answer 0.
int16_t vbe_display_start_works() {
    Regs r{};
    r.bx = DISPLAY_START_SET;
    vbe_call(VBE_FN_DISPLAY_START, r);
    if (r.ax != VBE_STATUS_OK) return 0;
    r = Regs{};
    r.bx = DISPLAY_START_GET;
    vbe_call(VBE_FN_DISPLAY_START, r);
    if (r.ax != VBE_STATUS_OK || r.bh != 0 || r.cx != 0 || r.dx != 0) return 0;
    return 1;
}
