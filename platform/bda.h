// The BIOS data area at segment 0040h and the fixed memory segments of a PC.
#pragma once
#include "platform/cpu.h"

enum : uint16_t {
    SEG_BDA = 0x0040,
    SEG_GRAPHICS = 0xA000,     // VGA graphics window
    SEG_TEXT_MONO = 0xB000,    // monochrome adapter text memory
    SEG_TEXT_COLOUR = 0xB800,  // colour adapter text memory
};

// Offsets within the BIOS data area.
enum : uint16_t {
    BDA_EQUIPMENT = 0x10,    // bits 4-5: initial video mode, 11b = 80x25 monochrome
    BDA_KBD_HEAD = 0x1A,     // keyboard ring: offset of the next key to read
    BDA_KBD_TAIL = 0x1C,     // keyboard ring: offset of the next free slot
    BDA_KBD_BUFFER = 0x1E,   // keyboard ring: 16 words
    BDA_KBD_BUFFER_END = 0x3E,
    BDA_VIDEO_MODE = 0x49,   // current BIOS video mode
    BDA_COLUMNS = 0x4A,      // text columns (word, low byte used)
    BDA_CURSOR_POS = 0x50,   // page 0 cursor: column, then row
    BDA_CURSOR_SHAPE = 0x60, // cursor end line, then start line
    BDA_ACTIVE_PAGE = 0x62,  // the video page on display
    BDA_TICKS = 0x6C,        // timer ticks since midnight (dword)
    BDA_MIDNIGHT = 0x70,     // nonzero once the tick count has passed midnight
    BDA_ROWS_MINUS_1 = 0x84, // text rows minus one (EGA and later)
};

enum : uint8_t {
    EQUIPMENT_VIDEO_MASK = 0x30,
    EQUIPMENT_VIDEO_MONO = 0x30,  // 80x25 monochrome adapter
};

inline uint8_t bda_byte(uint16_t field) { return far_peek8(SEG_BDA, field); }
inline uint16_t bda_word(uint16_t field) { return far_peek16(SEG_BDA, field); }
inline uint32_t bda_dword(uint16_t field) { return far_peek32(SEG_BDA, field); }
