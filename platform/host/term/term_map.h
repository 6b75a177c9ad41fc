// The pure facts behind the terminal front end: code page 437 glyphs as
// Unicode, PC text attributes as curses colours, and terminal keys as the
// BIOS keystrokes a US PC keyboard gives. No terminal is touched here, so the
// tables can be tested on their own.
#pragma once
#include <stdint.h>

namespace term {

// ---- Characters ---------------------------------------------------------------

// The glyph of every code page 437 byte as the PC's character ROM draws it.
// 00h shows as a blank cell and FFh as a no-break space.
constexpr char32_t CP437_UNICODE[256] = {
    // 00h-1Fh: the glyphs of the control codes
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
    // 20h-7Eh: ASCII; 7Fh: the house
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    // 80h-AFh: accented letters, currency, punctuation
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    // B0h-DFh: shades, box drawing, blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    // E0h-FFh: Greek letters and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// The code page 437 byte whose glyph is `ch`, or -1 when it has none.
int cp437_from_unicode(char32_t ch);

// A plain ASCII stand-in for a glyph, for terminals whose locale cannot show
// it: box drawing as + - | =, shades and blocks as #, arrows and markers as
// > < ^ v, anything else as ?.
char ascii_stand_in(char32_t ch);

// ---- Colours ------------------------------------------------------------------

// Curses colour numbers of the eight base PC colours (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey); the bright ones (8-15)
// are the same plus 8 on terminals with 16 colours.
constexpr short PC_TO_CURSES[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How many colours the terminal gives us to work with.
enum class Palette { MONO, EIGHT, SIXTEEN };

// Choose the palette from the terminal's COLORS and COLOR_PAIRS.
Palette choose_palette(bool has_colours, int colours, int colour_pairs);

// How one attribute byte is drawn: the curses colours of its colour pair, the
// pair's number, and whether it needs A_BOLD (bright foreground on an
// eight-colour terminal) or A_REVERSE (a lit background without colours).
struct CellStyle {
    short fg, bg;
    short pair;
    bool bold, reverse;
};

// Attribute byte = background * 16 + foreground; bit 7 is a bright background.
// Pair 0 is light grey on black (the colours the front end sets as default),
// so pairs 1 .. 63 (eight colours) or 1 .. 255 (sixteen) are the ones to set up.
CellStyle cell_style(uint8_t attr, Palette palette);

// Number of colour pairs a palette uses, pair 0 included.
int pairs_needed(Palette palette);

// ---- Keys ---------------------------------------------------------------------

// The BIOS keystroke (scan code high, character low) for a character typed
// on the terminal: ASCII with the scan code of its key on a US keyboard,
// control characters as Ctrl+key, code page 437 letters with scan code 0.
// Returns 0 for characters a PC keyboard cannot type.
uint16_t bios_key_for_char(char32_t ch);

// The same for a character that came with an ESC prefix (Alt held down):
// scan code, character 0. Returns 0 when no Alt keystroke exists for it.
uint16_t bios_key_for_alt(char32_t ch);

// The BIOS keystroke for a curses function key (KEY_UP, KEY_F(1) ...), or 0.
uint16_t bios_key_for_curses(int key);

// Key sequences that terminals send for Home, End, Ins, Del, PgUp, PgDn, the
// arrows, F1-F10, Shift+Tab and the keypad's Enter, whatever their own
// description says: inside tmux or screen, or over ssh, TERM often names
// another terminal than the one that sends the keys. The front end adds each
// one that the description does not already name.
struct KeySequence {
    const char* bytes;
    int key;  // the curses key code it stands for
};
extern const KeySequence ALTERNATIVE_KEY_SEQUENCES[];
extern const int ALTERNATIVE_KEY_SEQUENCE_COUNT;

// What follows an ESC, n characters of it: the length of the complete
// control sequence it begins with (ESC [ parameters final, or ESC O final),
// 0 when it may still become one, -1 when it is none. A sequence no key
// table names is read whole and dropped rather than typed as Alt+[ and
// characters.
int escape_sequence_length(const char32_t* after_esc, int n);

}  // namespace term
