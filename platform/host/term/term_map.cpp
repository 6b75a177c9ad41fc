// Code page 437 glyphs, PC colours and PC keystrokes for the terminal front end.
#include "platform/host/term/term_map.h"
#include <curses.h>
#include "platform/pc_keys.h"

namespace term {

int cp437_from_unicode(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return (int)ch;
    for (int b = 0x01; b < 0x100; ++b)
        if (CP437_UNICODE[b] == ch) return b;
    return -1;
}

struct StandIn {
    char32_t glyph;
    char ascii;
};

// Arrows, list markers and dots, which the screens use as signs.
constexpr StandIn SIGN_STAND_INS[] = {
    {0x25BA, '>'}, {0x25C4, '<'}, {0x2192, '>'}, {0x2190, '<'}, {0x2191, '^'}, {0x2193, 'v'},
    {0x25B2, '^'}, {0x25BC, 'v'}, {0x2022, '*'}, {0x2219, '.'}, {0x00B7, '.'}, {0x25A0, '#'},
};

char ascii_stand_in(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return (char)ch;
    for (const StandIn& s : SIGN_STAND_INS)
        if (s.glyph == ch) return s.ascii;
    if (ch == 0x2500) return '-';
    if (ch == 0x2550) return '=';
    if (ch == 0x2502 || ch == 0x2551) return '|';
    if (ch >= 0x2500 && ch < 0x2580) return '+';  // corners, tees and crossings
    if (ch >= 0x2580 && ch < 0x25A0) return '#';  // shades and blocks
    if (ch == 0x00A0) return ' ';
    return '?';
}

// ---- Colours ------------------------------------------------------------------

Palette choose_palette(bool has_colours, int colours, int colour_pairs) {
    if (has_colours && colours >= 16 && colour_pairs >= pairs_needed(Palette::SIXTEEN))
        return Palette::SIXTEEN;
    if (has_colours && colours >= 8 && colour_pairs >= pairs_needed(Palette::EIGHT))
        return Palette::EIGHT;
    return Palette::MONO;
}

int pairs_needed(Palette palette) {
    switch (palette) {
    case Palette::SIXTEEN: return 256;
    case Palette::EIGHT: return 64;
    case Palette::MONO: break;
    }
    return 0;
}

CellStyle cell_style(uint8_t attr, Palette palette) {
    int fg = attr & 0x0F, bg = attr >> 4;
    CellStyle s{};
    switch (palette) {
    case Palette::SIXTEEN:
        s.fg = (short)(PC_TO_CURSES[fg & 7] + (fg & 8));
        s.bg = (short)(PC_TO_CURSES[bg & 7] + (bg & 8));
        // XOR 7 makes light grey on black pair 0, the default colours.
        s.pair = (short)(bg * 16 + (fg ^ 7));
        break;
    case Palette::EIGHT:
        // Bright foregrounds become bold; bright backgrounds lose their brightness.
        s.fg = PC_TO_CURSES[fg & 7];
        s.bg = PC_TO_CURSES[bg & 7];
        s.bold = (fg & 8) != 0;
        s.pair = (short)((bg & 7) * 8 + ((fg & 7) ^ 7));
        break;
    case Palette::MONO:
        // Light text on a dark background reads as normal, anything else as reverse.
        s.fg = COLOR_WHITE;
        s.bg = COLOR_BLACK;
        s.bold = (fg & 8) != 0;
        s.reverse = (bg & 7) != 0 && (bg & 7) >= (fg & 7);
        s.pair = 0;
        break;
    }
    return s;
}

// ---- Keys ---------------------------------------------------------------------

uint16_t bios_key_for_char(char32_t ch) {
    switch (ch) {
    case 0x00: return BIOS_KEY_CTRL_2;  // Ctrl+@ (Ctrl+2) gives character 0
    case 0x08:                          // terminals send ^H or DEL for Backspace
    case 0x7F: return BIOS_KEY_BACKSPACE;
    case 0x0A: return BIOS_KEY_ENTER;   // a line feed where a carriage return was meant
    default: break;
    }
    if (ch < 0x80) return (uint16_t)(ASCII_SCAN[ch] << 8 | ch);
    int b = cp437_from_unicode(ch);
    return b > 0 ? (uint16_t)b : 0;  // typed with Alt+keypad on a PC: scan code 0
}

uint16_t bios_key_for_alt(char32_t ch) {
    if (ch >= '1' && ch <= '9') return (uint16_t)((SCAN_ALT_1 + (ch - '1')) << 8);
    if (ch == '0') return SCAN_ALT_0 << 8;
    if (ch == '-') return SCAN_ALT_MINUS << 8;
    if (ch == '=') return SCAN_ALT_EQUALS << 8;
    if (ch > 0x20 && ch < 0x7F) return (uint16_t)(ASCII_SCAN[ch] << 8);
    if (ch == 0x08 || ch == 0x7F) return BIOS_KEY_ALT_BACKSPACE;
    if (ch == 0x09) return BIOS_KEY_ALT_TAB;
    if (ch == 0x0D) return BIOS_KEY_ALT_ENTER;
    return 0;
}

struct CursesKey {
    int key;
    uint16_t bios;
};

constexpr CursesKey CURSES_KEYS[] = {
    {KEY_UP, BIOS_KEY_UP}, {KEY_DOWN, BIOS_KEY_DOWN}, {KEY_LEFT, BIOS_KEY_LEFT}, {KEY_RIGHT, BIOS_KEY_RIGHT},
    {KEY_HOME, BIOS_KEY_HOME}, {KEY_END, BIOS_KEY_END}, {KEY_PPAGE, BIOS_KEY_PGUP}, {KEY_NPAGE, BIOS_KEY_PGDN},
    {KEY_IC, BIOS_KEY_INS}, {KEY_DC, BIOS_KEY_DEL}, {KEY_BACKSPACE, BIOS_KEY_BACKSPACE}, {KEY_ENTER, BIOS_KEY_ENTER},
    {KEY_BTAB, BIOS_KEY_SHIFT_TAB},
    // The keypad in application mode, and the VT220 names of Home and End.
    {KEY_A1, BIOS_KEY_HOME}, {KEY_A3, BIOS_KEY_PGUP}, {KEY_B2, BIOS_KEY_KEYPAD_5}, {KEY_C1, BIOS_KEY_END},
    {KEY_C3, BIOS_KEY_PGDN}, {KEY_FIND, BIOS_KEY_HOME}, {KEY_SELECT, BIOS_KEY_END},
    {KEY_F(1), bios_key_f(1)}, {KEY_F(2), bios_key_f(2)}, {KEY_F(3), bios_key_f(3)}, {KEY_F(4), bios_key_f(4)},
    {KEY_F(5), bios_key_f(5)}, {KEY_F(6), bios_key_f(6)}, {KEY_F(7), bios_key_f(7)}, {KEY_F(8), bios_key_f(8)},
    {KEY_F(9), bios_key_f(9)}, {KEY_F(10), bios_key_f(10)}, {KEY_F(11), BIOS_KEY_F11}, {KEY_F(12), BIOS_KEY_F12},
};

uint16_t bios_key_for_curses(int key) {
    for (const CursesKey& k : CURSES_KEYS)
        if (k.key == key) return k.bios;
    return 0;
}

const KeySequence ALTERNATIVE_KEY_SEQUENCES[] = {
    // Cursor keys in normal and in application mode.
    {"\033[A", KEY_UP}, {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP}, {"\033OB", KEY_DOWN}, {"\033OC", KEY_RIGHT}, {"\033OD", KEY_LEFT},
    // Home and End: VT220 and screen, rxvt, xterm in both modes.
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END}, {"\033[8~", KEY_END}, {"\033[F", KEY_END}, {"\033OF", KEY_END},
    {"\033[2~", KEY_IC}, {"\033[3~", KEY_DC}, {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
    // F1-F4 as VT100 and xterm send them, as older xterms and rxvt do, and
    // as the Linux console does (F5 too).
    {"\033OP", KEY_F(1)}, {"\033OQ", KEY_F(2)}, {"\033OR", KEY_F(3)}, {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
    {"\033[[A", KEY_F(1)}, {"\033[[B", KEY_F(2)}, {"\033[[C", KEY_F(3)}, {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
    {"\033[Z", KEY_BTAB}, {"\033OM", KEY_ENTER},
};
const int ALTERNATIVE_KEY_SEQUENCE_COUNT = sizeof ALTERNATIVE_KEY_SEQUENCES / sizeof ALTERNATIVE_KEY_SEQUENCES[0];

int escape_sequence_length(const char32_t* s, int n) {
    if (n < 1) return 0;
    if (s[0] == 'O') {
        if (n < 2) return 0;
        return s[1] >= 0x40 && s[1] <= 0x7E ? 2 : -1;
    }
    if (s[0] != '[') return -1;
    // The Linux console's F1-F5: ESC [ [ and a letter.
    int k = 1;
    if (n > 1 && s[1] == '[') {
        if (n < 3) return 0;
        return s[2] >= 'A' && s[2] <= 'E' ? 3 : -1;
    }
    for (; k < n; ++k) {
        char32_t c = s[k];
        if (c >= 0x40 && c <= 0x7E) return k + 1;  // the final character
        if (c < 0x20 || c > 0x3F) return -1;       // neither a parameter nor an intermediate
    }
    return 0;
}

}  // namespace term
