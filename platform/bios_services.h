// The PC BIOS services the programs call and the simulated PC answers:
// interrupt numbers and the function numbers (AH) and sub-functions (AL)
// in use. Both sides take the numbers from here.
#pragma once
#include <stdint.h>

enum : uint8_t {
    INT_VIDEO = 0x10,
    INT_KEYBOARD = 0x16,
    INT_TIME_OF_DAY = 0x1A,
    INT_TIMER_TICK = 0x1C,  // called by the timer interrupt on every tick
};

// Video BIOS functions (AH of INT 10h).
enum : uint8_t {
    VIDEO_SET_MODE = 0x00,         // AL mode; bit 7 set keeps the video memory
    VIDEO_CURSOR_SHAPE = 0x01,     // CH start and CL end scan line
    VIDEO_SET_CURSOR = 0x02,       // DH row, DL column
    VIDEO_GET_CURSOR = 0x03,       // DH row, DL column; CX shape
    VIDEO_SET_PAGE = 0x05,         // AL the text page to show
    VIDEO_SCROLL_UP = 0x06,        // AL lines (0 blanks), BH attribute, CX..DX window
    VIDEO_SCROLL_DOWN = 0x07,
    VIDEO_READ_CHAR_ATTR = 0x08,   // AL character, AH attribute
    VIDEO_WRITE_CHAR_ATTR = 0x09,  // AL character, BL attribute, CX count
    VIDEO_WRITE_CHAR = 0x0A,       // AL character, CX count; the attribute is kept
    VIDEO_TELETYPE = 0x0E,         // AL character
    VIDEO_GET_MODE = 0x0F,         // AL mode, AH columns
    VIDEO_PALETTE = 0x10,          // AL sub-function (VIDEO_BORDER_*)
    VIDEO_CHARACTER_SET = 0x11,    // AL sub-function (VIDEO_FONT_*)
    VIDEO_ALTERNATE = 0x12,        // BL sub-function (VIDEO_ALT_*)
    VIDEO_DISPLAY_COMBINATION = 0x1A,
    VIDEO_VBE = 0x4F,              // the VESA BIOS Extensions (svgaprobe/vbe.h)
};

enum : uint8_t { VIDEO_MODE_KEEP_MEMORY = 0x80 };

// VIDEO_ALTERNATE: BL 31h with AL 00h switches the default palette loading
// at a mode set on (01h: off, as a program that keeps its own DAC leaves it).
enum : uint8_t { VIDEO_ALT_PALETTE_LOADING = 0x31, VIDEO_PALETTE_LOADING_ON = 0x00 };

// Sub-functions of VIDEO_PALETTE for the border (overscan) colour.
enum : uint8_t {
    VIDEO_BORDER_SET = 0x01,  // BH colour
    VIDEO_BORDER_GET = 0x08,  // BH colour (VGA; other adapters leave BH)
};

// ROM character sets (AL of function 11h): the 1xh loads also reprogram the
// display for the font's height, the 0xh loads do not.
enum : uint8_t {
    VIDEO_FONT_LOAD_8X14 = 0x01,
    VIDEO_FONT_LOAD_8X8 = 0x02,
    VIDEO_FONT_LOAD_8X16 = 0x04,
    VIDEO_FONT_8X14 = 0x11,
    VIDEO_FONT_8X8 = 0x12,
    VIDEO_FONT_8X16 = 0x14,
    VIDEO_FONT_16 = 0x16,  // a 16-line set, as the 8x16 one
};

// Keyboard BIOS functions (AH of INT 16h).
enum : uint8_t {
    KEYBOARD_READ = 0x00,           // wait for a keystroke: AL character, AH scan code
    KEYBOARD_PEEK = 0x01,           // ZF clear and AX the key when one waits
    KEYBOARD_SHIFT_FLAGS = 0x02,    // AL shift state
    KEYBOARD_READ_EXTENDED = 0x10,  // as 00h and 01h, with the keys of the 101-key keyboard
    KEYBOARD_PEEK_EXTENDED = 0x11,
};

// Time of day (AH of INT 1Ah).
enum : uint8_t { TIME_GET_TICKS = 0x00 };  // CX:DX ticks since midnight, AL midnight flag
