// A check of the terminal front end by eye: the 256 attributes, the 256 code
// page 437 characters and a double-line box on the simulated screen, and the
// BIOS word of every key typed. b rings the bell, h hides the cursor (parks it
// below the last row), s shows it again, ESC twice ends.
#include <stdio.h>
#include "platform/bios_services.h"
#include "platform/cpu.h"
#include "platform/host/sim.h"
#include "platform/host/term/terminal.h"

namespace {

void put(int col, int row, uint8_t ch, uint8_t attr) {
    uint16_t off = (uint16_t)((row * sim::columns() + col) * 2);
    far_poke16(sim::text_segment(), off, (uint16_t)(attr << 8 | ch));
}

void text(int col, int row, const char* s, uint8_t attr) {
    for (; *s; ++s) put(col++, row, (uint8_t)*s, attr);
}

void set_cursor(int col, int row) {
    Regs r{};
    r.ah = VIDEO_SET_CURSOR;
    r.dl = (uint8_t)col;
    r.dh = (uint8_t)row;
    cpu_int(INT_VIDEO, r);
}

uint16_t read_key() {
    Regs r{};
    r.ah = KEYBOARD_READ;
    cpu_int(INT_KEYBOARD, r);
    return r.ax;
}

const char HEX[] = "0123456789ABCDEF";

void draw_charts() {
    for (int row = 0; row < sim::rows(); ++row)
        for (int col = 0; col < sim::columns(); ++col) put(col, row, ' ', 0x1F);
    text(0, 0, " Terminal check: b bell, h hide cursor, s show cursor, ESC ESC ends ", 0x70);
    // Attributes: background down, foreground across.
    for (int bg = 0; bg < 16; ++bg) {
        put(0, 2 + bg, (uint8_t)HEX[bg], 0x1E);
        for (int fg = 0; fg < 16; ++fg) {
            uint8_t a = (uint8_t)(bg * 16 + fg);
            put(2 + fg * 3, 2 + bg, ' ', a);
            put(3 + fg * 3, 2 + bg, (uint8_t)HEX[fg], a);
            put(4 + fg * 3, 2 + bg, 0xDB, a);
        }
    }
    // Characters: high digit down, low digit across.
    for (int hi = 0; hi < 16; ++hi) {
        put(54, 2 + hi, (uint8_t)HEX[hi], 0x1E);
        for (int lo = 0; lo < 16; ++lo) put(56 + lo, 2 + hi, (uint8_t)(hi * 16 + lo), 0x1F);
    }
    const uint8_t box[3][6] = {{0xC9, 0xCD, 0xCD, 0xCD, 0xCD, 0xBB},
                               {0xBA, 0x10, ' ', ' ', 0x11, 0xBA},
                               {0xC8, 0xCD, 0xCD, 0xCD, 0xCD, 0xBC}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) put(74 + c, 2 + r, box[r][c], 0x70);
    text(0, 19, "Key: ", 0x1F);
    text(0, 24, "Bottom row: the last one of the screen", 0x4F);
}

}  // namespace

int main() {
    sim::reset();
    sim::use_monotonic_clock();
    if (!terminal_start()) return 1;
    draw_charts();
    uint16_t recent[14] = {};  // the last keys, oldest first
    int used = 0;
    bool escape = false, hidden = false;
    for (;;) {
        if (hidden) set_cursor(0, sim::rows());
        else set_cursor(5 + 5 * used, 19);
        uint16_t key = read_key();
        if (used == 14) {
            for (int i = 1; i < 14; ++i) recent[i - 1] = recent[i];
            --used;
        }
        recent[used++] = key;
        char history[80] = {};
        for (int i = 0; i < used; ++i) snprintf(history + 5 * i, 6, "%04X ", recent[i]);
        for (int c = 5; c < 80; ++c) put(c, 19, ' ', 0x1F);
        text(5, 19, history, 0x1F);
        if ((key & 0xFF) == 'b') {
            Regs r{};
            r.ah = VIDEO_TELETYPE;
            r.al = 0x07;  // BEL
            cpu_int(INT_VIDEO, r);
        }
        if ((key & 0xFF) == 'h') hidden = true;
        if ((key & 0xFF) == 's') hidden = false;
        if (key == 0x011B && escape) break;
        escape = key == 0x011B;
    }
    set_cursor(0, 24);
    terminal_stop();
    return 0;
}
