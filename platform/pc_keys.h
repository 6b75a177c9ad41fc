// The keys of a US PC keyboard as the BIOS keyboard service (INT 16h AH=00h)
// returns them: a word with the scan code in the high byte and the character
// in the low byte (0 for a key without a character). The terminal front end
// turns terminal input into these words and the key scripts name them.
#pragma once
#include <stdint.h>

// Scan codes of the keys by the ASCII character they type, shifted or not
// (00h-1Fh: Ctrl+@, Ctrl+A .. Ctrl+Z, ESC, Ctrl+\ Ctrl+] Ctrl+^ Ctrl+_);
// 0 where no key types it.
inline constexpr uint8_t ASCII_SCAN[128] = {
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x1C, 0x25, 0x26, 0x1C, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    //  sp    !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    //  0     1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    //  @     A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  P     Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    //  `     a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  p     q     r     s     t     u     v     w     x     y     z     {     |     }     ~    DEL
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};

// Scan codes of the top-row keys with Alt: Alt+1 .. Alt+9 from SCAN_ALT_1 on,
// then Alt+0, Alt+- and Alt+=.
enum : uint8_t {
    SCAN_ALT_1 = 0x78,
    SCAN_ALT_0 = 0x81,
    SCAN_ALT_MINUS = 0x82,
    SCAN_ALT_EQUALS = 0x83,
};

// The words of the keys with names.
enum : uint16_t {
    BIOS_KEY_ENTER = 0x1C0D,
    BIOS_KEY_ESC = 0x011B,
    BIOS_KEY_TAB = 0x0F09,
    BIOS_KEY_SHIFT_TAB = 0x0F00,
    BIOS_KEY_BACKSPACE = 0x0E08,
    BIOS_KEY_SPACE = 0x3920,
    BIOS_KEY_INS = 0x5200,
    BIOS_KEY_DEL = 0x5300,
    BIOS_KEY_UP = 0x4800,
    BIOS_KEY_DOWN = 0x5000,
    BIOS_KEY_LEFT = 0x4B00,
    BIOS_KEY_RIGHT = 0x4D00,
    BIOS_KEY_HOME = 0x4700,
    BIOS_KEY_END = 0x4F00,
    BIOS_KEY_PGUP = 0x4900,
    BIOS_KEY_PGDN = 0x5100,
    BIOS_KEY_KEYPAD_5 = 0x4C00,
    BIOS_KEY_F1 = 0x3B00,  // F1 .. F10 in turn, scan codes 3Bh .. 44h (bios_key_f)
    BIOS_KEY_F11 = 0x8500,
    BIOS_KEY_F12 = 0x8600,
    BIOS_KEY_CTRL_2 = 0x0300,  // Ctrl+@: character 0
    BIOS_KEY_ALT_BACKSPACE = 0x0E00,
    BIOS_KEY_ALT_TAB = 0xA500,
    BIOS_KEY_ALT_ENTER = 0x1C00,
    BIOS_KEY_CTRL_BREAK = 0x0000,
};

// The word of function key Fn, n = 1 .. 10.
constexpr uint16_t bios_key_f(int n) { return (uint16_t)(BIOS_KEY_F1 + ((n - 1) << 8)); }
