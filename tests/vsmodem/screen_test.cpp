// The text screen over the simulated PC: colours, the drawing operations on
// both output paths, the size limits, the adapters and the hand-back to DOS.
#include "console/screen.h"
#include "tests/support/sim_test.h"

namespace {

// Draws through the text screen layer and reads the result back from the simulated machine's text
// memory, cursor and mode byte. The first argument of scr_init picks the output path, 1 for direct
// writes to text memory and 0 for the BIOS; the other two ask for a mode and a font, with -1
// leaving things as they are. Settings in machine count from the next boot(), which has to come
// before scr_init. Drawing takes its colour from the last scr_set_color, held in screen.attribute.
class ScreenTest : public SimTest {};

// The background goes in the high four bits and the foreground in the low four, each cut to four
// bits first: 1Fh on 13h becomes F on 3, or 3Fh. A background above 7 keeps its top bit, as 9 does
// in 9Eh.
TEST_F(ScreenTest, AttributeFromColourPair) {
    struct Case { int16_t fg, bg; uint16_t attribute; };
    const Case cases[] = {{15, 1, 0x1F}, {0, 7, 0x70}, {15, 4, 0x4F}, {0, 0, 0x00},
                          {7, 0, 0x07}, {14, 9, 0x9E}, {0x1F, 0x13, 0x3F}};
    for (const Case& c : cases) {
        scr_set_color(c.fg, c.bg);
        EXPECT_EQ(c.attribute, screen.attribute) << c.fg << "/" << c.bg;
    }
}

TEST_F(ScreenTest, InitClearsInGreyAndParksTheCursor) {
    scr_set_color(15, 1);  // a colour set before does not reach the clear
    // Put straight into the first cell, so that a blank there proves that scr_init cleared the
    // screen.
    sim::memory[sim::linear(0xB800, 0)] = 'X';
    ASSERT_EQ(1, scr_init(1, -1, -1));
    EXPECT_EQ(' ', sim::cell_char(0, 0));
    EXPECT_EQ(0x07, sim::cell_attr(79, 24));
    EXPECT_EQ(0x07, screen.attribute);
    EXPECT_EQ(80, sim::cursor_column());
    EXPECT_EQ(25, sim::cursor_row());
    EXPECT_FALSE(sim::cursor_visible());
    EXPECT_EQ(0, sim::mode_sets);
}

// The least size is 60 x 10, and a refused size makes scr_init return 0. A large one is accepted
// but its height is cut: 255 columns allow 16384 / 255 = 64 rows, while 132 columns would allow
// 124 and so keep their 60.
TEST_F(ScreenTest, SizeLimitsOfTheScreen) {
    struct Case { uint8_t columns, rows; int16_t result; };
    const Case cases[] = {{60, 10, 1}, {59, 25, 0}, {80, 9, 0}, {80, 1, 0}, {132, 60, 1}, {255, 255, 1}};
    for (const Case& c : cases) {
        machine.columns = c.columns;
        machine.rows = c.rows;
        boot();
        EXPECT_EQ(c.result, scr_init(1, -1, -1)) << int(c.columns) << "x" << int(c.rows);
        if (c.result) {
            EXPECT_EQ(c.columns, scr_width());
            // A page never reaches past 32 KB of text memory.
            EXPECT_EQ(std::min<int>(c.rows, 0x4000 / c.columns), scr_height());
            scr_set_color(0, 7);
            // Fills up to the last cell, so a height too large for text memory would show as a
            // write outside it.
            scr_fill(0, 0, scr_width(), scr_height());
            EXPECT_EQ(0, sim::mode_sets);
        } else {
            EXPECT_EQ(1, sim::mode_sets) << "the saved mode is set again";
        }
    }
}

// The sizes in machine and the requested mode 3 are both overruled: the adapter stays in mode 7.
TEST_F(ScreenTest, MonochromeAdapterIsAlways80x25AtB000) {
    machine.monochrome = true;
    machine.columns = 40;
    machine.rows = 1;
    boot();
    ASSERT_EQ(1, scr_init(1, 3, 0));
    EXPECT_EQ(0xB000, screen.video.seg);
    EXPECT_EQ(80, scr_width());
    EXPECT_EQ(25, scr_height());
    EXPECT_EQ(7, sim::memory[sim::linear(0x40, 0x49)]);
    scr_set_color(0, 7);
    scr_putc(79, 24, 'M');
    EXPECT_EQ('M', sim::memory[sim::linear(0xB000, (24 * 80 + 79) * 2)]);
}

TEST_F(ScreenTest, CentringFillAndClear) {
    ASSERT_EQ(1, scr_init(1, -1, -1));
    scr_set_color(15, 1);
    scr_clear();
    EXPECT_EQ(0x1F, sim::cell_attr(0, 0));
    EXPECT_EQ(0x1F, sim::cell_attr(79, 24));
    EXPECT_FALSE(sim::cursor_visible());

    // Seven characters start at 40 - 7 / 2 = 37, so column 36 stays blank.
    scr_center(3, "1234567");
    EXPECT_EQ("1234567", text_at(37, 3, 7));
    EXPECT_EQ(' ', sim::cell_char(36, 3));
    std::string before = row(4);
    scr_center(4, "");
    EXPECT_EQ(before, row(4));

    scr_set_color(0, 7);
    scr_fill(10, 5, 3, 2);
    // Looks one cell beyond the 3 x 2 rectangle on each side, so a fill that is one too wide or
    // too high is caught.
    for (int r = 4; r <= 7; ++r)
        for (int c = 9; c <= 13; ++c)
            EXPECT_EQ((r >= 5 && r <= 6 && c >= 10 && c <= 12) ? 0x70 : 0x1F, sim::cell_attr(c, r)) << c << "," << r;
}

TEST_F(ScreenTest, NothingIsWrittenOutsideTheScreen) {
    machine.columns = 60;
    machine.rows = 10;
    boot();
    ASSERT_EQ(1, scr_init(1, -1, -1));
    scr_set_color(0, 7);
    scr_puts(55, 9, "runs past the right edge");
    // The first three characters fall left of column 0 and are dropped, not moved in. Both texts
    // are checked before the fills below, which cover their cells.
    scr_puts(-3, 0, "ABCDE");
    EXPECT_EQ("runs ", text_at(55, 9, 5)) << "cut at the last column";
    EXPECT_EQ("DE", text_at(0, 0, 2));
    scr_fill(50, 8, 65, 13);
    scr_fill(-5, -5, 8, 8);
    scr_putc(60, 0, 'X');
    scr_putc(0, 10, 'X');
    scr_clear_cells(58, 3, 10);
    scr_scroll_up(50, 5, 30, 30);
    scr_scroll_down(50, 5, 30, 30);
    // The fixture fails the test on any write beyond the 60 x 10 cells.
}

// The same drawing on both output paths gives the same cells.
TEST_F(ScreenTest, BothPathsDrawTheSameCells) {
    // The upward scroll takes the two lines from rows 3 and 4 to rows 2 and 3, and the downward
    // one brings them back. Its rectangle is narrower, columns 5 to 14, but still holds both
    // texts, which end at column 13.
    auto draw = [] {
        scr_set_color(15, 1);
        scr_clear();
        scr_set_color(0, 7);
        scr_fill(5, 2, 20, 6);
        scr_puts(6, 3, "Line one");
        scr_puts(6, 4, "Line two");
        scr_center(5, "centred");
        scr_set_color(14, 4);
        scr_putc(0, 24, 'Z');
        scr_puts(70, 10, "cut at the edge");
        // Blanks columns 7 to 9, the "ine" of "Line one", which leaves "L    one" with four
        // spaces.
        scr_clear_cells(7, 3, 3);
        scr_clear_eol(40, 5);
        scr_scroll_up(5, 2, 20, 6);
        scr_scroll_down(5, 2, 10, 4);
    };
    ASSERT_EQ(1, scr_init(1, -1, -1));
    draw();
    ScreenShot direct = ScreenShot::take();
    // Starts the second path from a fresh machine, so no cell drawn by the first can hide a
    // difference.
    boot();
    ASSERT_EQ(1, scr_init(0, -1, -1));
    draw();
    ScreenShot bios = ScreenShot::take();
    // Cells are compared but not cursors, since the BIOS path moves the cursor as it writes.
    EXPECT_EQ(direct.chars, bios.chars);
    EXPECT_EQ(direct.attrs, bios.attrs);
    EXPECT_EQ("L    one", direct.row(3).substr(6, 8)) << "up by one, then down by one";
    EXPECT_EQ("Line two", direct.row(4).substr(6, 8));
}

TEST_F(ScreenTest, ScrollMovesRowsWithinTheRectangle) {
    ASSERT_EQ(1, scr_init(1, -1, -1));
    for (int r = 0; r < 5; ++r) scr_puts(0, r, std::string(1, char('A' + r)).c_str());
    scr_puts(1, 0, "x");  // column 1 is outside the rectangle below
    scr_set_color(0, 7);
    // The arguments are column, row, width and height, so this moves rows 0 to 3 of column 0; E on
    // row 4 and x in column 1 lie just outside.
    scr_scroll_up(0, 0, 1, 4);
    EXPECT_EQ("BCD ", text_at(0, 0, 1) + text_at(0, 1, 1) + text_at(0, 2, 1) + text_at(0, 3, 1));
    EXPECT_EQ(0x70, sim::cell_attr(0, 3)) << "the freed row is blank in the current colour";
    EXPECT_EQ("E", text_at(0, 4, 1));
    EXPECT_EQ("x", text_at(1, 0, 1));
    scr_scroll_down(0, 0, 1, 4);
    EXPECT_EQ(" BCD", text_at(0, 0, 1) + text_at(0, 1, 1) + text_at(0, 2, 1) + text_at(0, 3, 1));
}

// Three characters from column 10 end on column 12, and the cursor stays there instead of moving
// on to 13.
TEST_F(ScreenTest, BiosPathLeavesTheCursorOnTheLastCharacter) {
    ASSERT_EQ(1, scr_init(0, -1, -1));
    scr_puts(10, 3, "abc");
    EXPECT_EQ(12, sim::cursor_column());
    EXPECT_EQ(3, sim::cursor_row());
}

// If the mode is still the one found at the start, only the bottom row is blanked in grey and the
// cursor put at its start; the rest of the picture stays.
TEST_F(ScreenTest, RestoreBlanksTheBottomRowAndSetsTheModeOnlyWhenNeeded) {
    ASSERT_EQ(1, scr_init(1, -1, -1));
    scr_set_color(15, 4);
    scr_clear();
    scr_restore();
    EXPECT_EQ(0, sim::mode_sets);
    EXPECT_EQ(0x07, sim::cell_attr(0, 24));
    EXPECT_EQ(0x4F, sim::cell_attr(0, 23));
    EXPECT_EQ(0, sim::cursor_column());
    EXPECT_EQ(24, sim::cursor_row());

    // A program that changed the mode byte behind the console's back.
    ASSERT_EQ(1, scr_init(1, -1, -1));
    // Has to come after scr_init, which must find mode 3 for scr_restore to bring it back.
    sim::memory[sim::linear(0x40, 0x49)] = 0x13;
    scr_restore();
    EXPECT_EQ(1, sim::mode_sets);
    EXPECT_EQ(3, sim::memory[sim::linear(0x40, 0x49)]);
}

TEST_F(ScreenTest, FontKindChangesTheRowCount) {
    ASSERT_EQ(1, scr_init(1, 3, 0));  // 8 x 8 characters on a 400-line display
    // 400 lines / 8 lines per character = 50 rows.
    EXPECT_EQ(50, scr_height());
    EXPECT_EQ(1, sim::mode_sets);
    scr_restore();
    EXPECT_EQ(2, sim::mode_sets) << "the row count differs from the one found";
}

TEST_F(ScreenTest, BellLeavesTheScreenAndTheParkedCursorAlone) {
    ASSERT_EQ(1, scr_init(1, -1, -1));
    // A different number on each row makes a scroll by a single row visible in the comparison.
    for (int r = 0; r < 25; ++r) scr_puts(0, r, std::to_string(r).c_str());
    ScreenShot before = ScreenShot::take();
    scr_beep();
    EXPECT_EQ(1, sim::bell_count);
    ScreenShot after = ScreenShot::take();
    EXPECT_EQ(before.chars, after.chars) << "a teletype with the cursor below the screen would scroll it";
    EXPECT_EQ(80, after.cursor_column);
    EXPECT_EQ(25, after.cursor_row);
}

}  // namespace
