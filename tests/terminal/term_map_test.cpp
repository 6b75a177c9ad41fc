// The tables of the terminal front end: glyphs, colours and keys.
#include <curses.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <string.h>
#include "platform/host/term/term_map.h"

using namespace term;

// Compares the tables and conversions of the terminal front end with expected values: bytes to
// glyphs and back, attributes to colours and pairs, and characters, curses keys and escape
// sequences to BIOS words. Samples stand in a local Case table that one loop walks, with the
// failing input in the message. Where a repeated entry could hide between samples, a test walks
// the whole range instead. The tests share no state, so their order does not matter.
TEST(Cp437, GlyphsOfControlCodesBoxesAndHighCharacters) {
    struct Case { uint8_t byte; char32_t glyph; };
    const Case cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x10, U'►'}, {0x11, U'◄'}, {0x18, U'↑'},
        {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},
        {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9B, U'¢'}, {0xA8, U'¿'}, {0xB0, U'░'},
        {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'},
        {0xD9, U'┘'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xE0, U'α'}, {0xE1, U'ß'},
        {0xE3, U'π'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(CP437_UNICODE[c.byte], c.glyph) << std::hex << (int)c.byte;
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
    // A glyph met twice would make the way back ambiguous. Starting after 00h also settles the
    // blank, which must map back to 20h.
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {  // 00h is a blank like 20h
        char32_t g = CP437_UNICODE[b];
        EXPECT_TRUE(seen.insert(g).second) << "glyph of " << b << " repeated";
        EXPECT_EQ(cp437_from_unicode(g), b);
    }
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
}

TEST(Cp437, AsciiStandInsKeepBoxesReadable) {
    struct Case { uint8_t byte; char ascii; };
    const Case cases[] = {{0xC4, '-'}, {0xCD, '='}, {0xB3, '|'}, {0xBA, '|'}, {0xC9, '+'},
                          {0xC5, '+'}, {0xB1, '#'}, {0xDB, '#'}, {0x10, '>'}, {0x11, '<'},
                          {0x18, '^'}, {0x19, 'v'}, {0x01, '?'}, {0x82, '?'}, {'x', 'x'}};
    for (const Case& c : cases) EXPECT_EQ(ascii_stand_in(CP437_UNICODE[c.byte]), c.ascii) << (int)c.byte;
}

// The low four bits of an attribute are the foreground, the high four the background. The PC
// counts blue as 1 and red as 4, curses the other way round, so in 36h foreground 6 becomes
// COLOR_YELLOW (3) and background 3 becomes COLOR_CYAN (6). A bright colour adds 8.
TEST(Colours, SixteenColourTerminalGetsExactColours) {
    struct Case { uint8_t attr; short fg, bg; };
    const Case cases[] = {
        {0x1F, COLOR_WHITE + 8, COLOR_BLUE},       // white on blue, the work area
        {0x70, COLOR_BLACK, COLOR_WHITE},          // black on light grey, boxes
        {0x4F, COLOR_WHITE + 8, COLOR_RED},        // white on red, the error box
        {0x07, COLOR_WHITE, COLOR_BLACK},          // light grey on black
        {0x36, COLOR_YELLOW, COLOR_CYAN},          // brown on cyan
        {0x08, COLOR_BLACK + 8, COLOR_BLACK},      // dark grey
        {0x9E, COLOR_YELLOW + 8, COLOR_BLUE + 8},  // bit 7: a bright background, not blinking
        {0xC5, COLOR_MAGENTA, COLOR_RED + 8},
    };
    for (const Case& c : cases) {
        CellStyle s = cell_style(c.attr, Palette::SIXTEEN);
        EXPECT_EQ(s.fg, c.fg) << std::hex << (int)c.attr;
        EXPECT_EQ(s.bg, c.bg) << std::hex << (int)c.attr;
        EXPECT_FALSE(s.bold || s.reverse) << std::hex << (int)c.attr;
    }
}

// Bit 3 of the foreground turns into bold, so 1Fh and 17h have the same colours and differ in bold
// alone.
TEST(Colours, EightColourTerminalUsesBoldForBrightForegrounds) {
    struct Case { uint8_t attr; short fg, bg; bool bold; };
    const Case cases[] = {
        {0x1F, COLOR_WHITE, COLOR_BLUE, true},
        {0x17, COLOR_WHITE, COLOR_BLUE, false},
        {0x08, COLOR_BLACK, COLOR_BLACK, true},
        {0xF4, COLOR_RED, COLOR_WHITE, false},  // bright background folds to its base colour
    };
    for (const Case& c : cases) {
        CellStyle s = cell_style(c.attr, Palette::EIGHT);
        EXPECT_EQ(s.fg, c.fg) << std::hex << (int)c.attr;
        EXPECT_EQ(s.bg, c.bg) << std::hex << (int)c.attr;
        EXPECT_EQ(s.bold, c.bold) << std::hex << (int)c.attr;
    }
}

// Each palette's pairs stay within what it claims to need, one pair per
// distinct colour combination, and pair 0 is the default light grey on black.
TEST(Colours, PairsAreDistinctAndInRange) {
    for (Palette p : {Palette::SIXTEEN, Palette::EIGHT}) {
        std::map<short, std::pair<short, short>> pairs;
        for (int a = 0; a < 256; ++a) {
            CellStyle s = cell_style((uint8_t)a, p);
            ASSERT_GE(s.pair, 0);
            ASSERT_LT(s.pair, pairs_needed(p));
            // emplace keeps an entry that is already there, so a pair number met again is compared
            // with the colours it first had.
            auto [it, fresh] = pairs.emplace(s.pair, std::make_pair(s.fg, s.bg));
            EXPECT_EQ(it->second, std::make_pair(s.fg, s.bg)) << "pair " << s.pair << " reused for attr " << a;
        }
        // If no attribute had used pair 0, the lookup would add black on black, and the comparison
        // would fail as well.
        EXPECT_EQ(pairs[0], std::make_pair(short(COLOR_WHITE), short(COLOR_BLACK)));
    }
}

// Pairs limit the choice as colours do: 16 x 16 colours make 256 pairs and 8 x 8 make 64, so 16
// colours with 64 pairs fall back to EIGHT.
TEST(Colours, PaletteFollowsTerminalCapabilities) {
    struct Case { bool has; int colours, pairs; Palette expected; };
    const Case cases[] = {
        {true, 256, 65536, Palette::SIXTEEN}, {true, 16, 256, Palette::SIXTEEN},
        {true, 16, 64, Palette::EIGHT},       {true, 8, 64, Palette::EIGHT},
        {true, 8, 32, Palette::MONO},         {false, 0, 0, Palette::MONO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_palette(c.has, c.colours, c.pairs), c.expected) << c.colours << "/" << c.pairs;
}

// 1Fh has a dark background and a bright foreground, so it shows bold and unreversed.
TEST(Colours, MonochromeShowsBoxesReversed) {
    EXPECT_FALSE(cell_style(0x1F, Palette::MONO).reverse);
    EXPECT_TRUE(cell_style(0x70, Palette::MONO).reverse);
    EXPECT_TRUE(cell_style(0x1F, Palette::MONO).bold);
}

// The high byte is the key's scan code and the low byte its character, so a and A are 1E61h and
// 1E41h. A character outside ASCII has scan code 0 and its code page 437 byte; one that page lacks
// gives 0.
TEST(Keys, TypedCharactersGiveUsKeyboardWords) {
    struct Case { char32_t ch; uint16_t bios; };
    const Case cases[] = {
        {'\r', 0x1C0D}, {'\n', 0x1C0D}, {27, 0x011B}, {'\t', 0x0F09}, {0x7F, 0x0E08}, {0x08, 0x0E08},
        {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'m', 0x326D}, {'q', 0x1071}, {' ', 0x3920},
        {'0', 0x0B30}, {'1', 0x0231}, {'9', 0x0A39}, {'!', 0x0221}, {'@', 0x0340}, {')', 0x0B29},
        {'-', 0x0C2D}, {'_', 0x0C5F}, {'=', 0x0D3D}, {'+', 0x0D2B}, {'[', 0x1A5B}, {'}', 0x1B7D},
        {';', 0x273B}, {'"', 0x2822}, {'`', 0x2960}, {'~', 0x297E}, {'\\', 0x2B5C}, {',', 0x332C},
        {'>', 0x343E}, {'/', 0x352F}, {'?', 0x353F},
        {1, 0x1E01}, {3, 0x2E03}, {17, 0x1011}, {26, 0x2C1A}, {0, 0x0300},  // Ctrl+A, C, Q, Z, @
        {U'é', 0x0082}, {U'½', 0x00AB}, {U'€', 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bios_key_for_char(c.ch), c.bios) << "char " << (uint32_t)c.ch;
}

// The digit row has codes of its own with Alt: 1 gives 7800h, but 0231h when typed plainly. ESC
// gives 0, no keystroke.
TEST(Keys, AltKeysGiveScanCodeAndNoCharacter) {
    struct Case { char32_t ch; uint16_t bios; };
    const Case cases[] = {{'x', 0x2D00}, {'X', 0x2D00}, {'a', 0x1E00}, {'1', 0x7800},
                          {'9', 0x8000}, {'0', 0x8100}, {'=', 0x8300}, {27, 0}};
    for (const Case& c : cases) EXPECT_EQ(bios_key_for_alt(c.ch), c.bios) << "char " << (uint32_t)c.ch;
}

TEST(Keys, FunctionAndCursorKeys) {
    struct Case { int key; uint16_t bios; };
    const Case cases[] = {
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
        {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},   {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_DC, 0x5300},    {KEY_IC, 0x5200},    {KEY_BTAB, 0x0F00},  {KEY_BACKSPACE, 0x0E08},
        {KEY_ENTER, 0x1C0D}, {KEY_F(1), 0x3B00},  {KEY_F(2), 0x3C00},  {KEY_F(10), 0x4400},
        {KEY_MOUSE, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bios_key_for_curses(c.key), c.bios) << "key " << c.key;
}

// The length counts from after ESC to the final character, so [21~ gives 4. 0 means that more must
// come, and -1 that these characters are no sequence.
TEST(Keys, EscapeSequencesAreReadWholeUpToTheirFinalCharacter) {
    struct Case { std::u32string after_esc; int length; };
    const Case cases[] = {
        {U"[", 0}, {U"[1", 0}, {U"[1;5", 0}, {U"[A", 2}, {U"[4~", 3}, {U"[21~", 4}, {U"[1;5X", 5},
        {U"O", 0}, {U"OF", 2}, {U"OP", 2}, {U"[[", 0}, {U"[[A", 3}, {U"[[Z", -1},
        {U"[1\x01", -1}, {U"O\x01", -1}, {U"x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escape_sequence_length(c.after_esc.data(), (int)c.after_esc.size()), c.length)
            << "ESC " << std::string(c.after_esc.begin(), c.after_esc.end());
}

TEST(Keys, EveryAlternativeSequenceIsAWholeSequenceOfAPcKey) {
    std::set<std::string> seen;
    for (int k = 0; k < ALTERNATIVE_KEY_SEQUENCE_COUNT; ++k) {
        const KeySequence& s = ALTERNATIVE_KEY_SEQUENCES[k];
        ASSERT_EQ('\033', s.bytes[0]);
        std::u32string rest(s.bytes + 1, s.bytes + strlen(s.bytes));
        // Equal lengths mean the parser ends on the last byte: an unfinished sequence would give
        // 0, and bytes after the final character a smaller length.
        EXPECT_EQ((int)rest.size(), escape_sequence_length(rest.data(), (int)rest.size())) << s.bytes + 1;
        EXPECT_NE(0, bios_key_for_curses(s.key)) << s.bytes + 1;
        EXPECT_TRUE(seen.insert(s.bytes).second) << "repeated: " << s.bytes + 1;
    }
}
