// The help viewer on the simulated 80 x 25 screen: the topic selector, the
// pager and its status row, overstrike highlighting, the key screen, the
// failures, and that nothing stays allocated on any way out.
#include <string>
#include "tests/support/help_documents.h"
#include "tests/vsmodem/help_fixture.h"

namespace {

// Attributes hold the background in the high digit and the text colour in the low one, so 0x70 and
// 0x17 swap grey and blue or black roles; tests compare whole bytes, so a change of either half
// fails them.
constexpr uint8_t BAR = 0x70;        // black on light grey
constexpr uint8_t BODY = 0x17;       // light grey on blue
constexpr uint8_t BOLD = 0x1F;       // white on blue
constexpr uint8_t UNDERLINE = 0x1B;  // light cyan on blue
// 58 characters long: after "Line:  0" (8) and 14 blanks it ends exactly in column 79 of the
// status row. The bytes are code page 437 characters, a vertical bar and the up and down arrows.
const std::string LEGEND = "\xB3 \x18\x19 = scroll \xB3 ESC = exit \xB3 F1 = help \xB3 F2 = select topic";

// Tests queue a whole key script, run the viewer to its end and then look at the recorded screens.
// One screen is taken at each wait for a key, before that key acts, so screens[0] is the opening
// screen and screens[k] shows the effect of key k counted from 1. The last key has no screen after
// it, as it ends the viewer.
class HelpViewTest : public HelpTest {
protected:
    // The script has to lead out of the viewer, since help_view returns only then. Its result goes
    // back to the test: 1 after a normal exit, 0 in the failure tests.
    int16_t view(const std::string& bytes, std::initializer_list<int16_t> codes) {
        write_file("t.hlp", bytes);
        keys(codes);
        return help_view("t.hlp");
    }
    // Puts a mark in a cell no help screen writes on its own, after each
    // screen is taken: the next screen still shows it only if nothing was drawn.
    void mark_after_each_screen() {
        // The hook already installed is copied into the new one, which calls it first. The wrapper
        // must therefore be set before help_view starts, and the first screen never shows the
        // mark.
        auto take = sim::on_key_wait;
        sim::on_key_wait = [take] {
            take();
            // A cell is two bytes, the character first, so column 79 of row 5 is at offset (5 * 80
            // + 79) * 2 = 958. Its colour byte is left alone.
            sim::memory[sim::linear(0xB800, (uint16_t)((5 * 80 + 79) * 2))] = 'Z';
        };
    }
    static bool untouched(const ScreenShot& s) { return s.ch(79, 5) == 'Z'; }
};

// The text of a line equals its index, so the first body row can be checked against the number in
// the status row.
std::string numbered_lines(int count) {
    std::string s;
    for (int k = 0; k < count; ++k) s += "line " + std::to_string(k) + "\r\n";
    return s;
}

// Topics 0 .. count-1, topic t starting at line 10 t, ten lines each.
std::string topics_of_ten_lines(int count) {
    std::string s;
    for (int t = 0; t < count; ++t) {
        // Title lines do not count as lines of the document, which is why topic t starts at 10 t
        // and not at 11 t. The escape may touch the T because T is no hexadecimal digit.
        s += "\x0ETopic " + std::to_string(t) + "\r\n";
        for (int k = 0; k < 10; ++k) s += "line " + std::to_string(t * 10 + k) + "\r\n";
    }
    return s;
}

TEST_F(HelpViewTest, SelectorOpensFirstThenEscShowsLineZero) {
    // The literal is split after \x0E because the F of First would be read as another digit of the
    // escape. The first ESC closes the selector, the second leaves the viewer.
    EXPECT_EQ(1, view("\x0E" "First\r\nhello\r\n\x0E" "Second\r\nworld\r\n", {KEY_ESC, KEY_ESC}));
    ASSERT_EQ(2u, screens.size());
    const ScreenShot& sel = screens[0];
    EXPECT_EQ("Viewing:  t.hlp", sel.row(0).substr(0, 15));
    EXPECT_EQ(BAR, sel.attr(79, 0));
    EXPECT_EQ("SELECT TOPIC", sel.row(4).substr(34, 12));
    EXPECT_EQ(BOLD, sel.attr(34, 4));
    // Bars in columns 8 .. 71 of rows 6 .. 18, the first topic marked.
    for (int r = 6; r <= 18; ++r) {
        EXPECT_EQ(BODY, sel.attr(7, r)) << r;
        EXPECT_EQ(BAR, sel.attr(8, r)) << r;
        EXPECT_EQ(BAR, sel.attr(71, r)) << r;
        EXPECT_EQ(BODY, sel.attr(72, r)) << r;
    }
    EXPECT_EQ("\x10 First", sel.row(6).substr(8, 7));
    EXPECT_EQ('\x11', sel.ch(71, 6));
    EXPECT_EQ("  Second", sel.row(7).substr(8, 8));
    EXPECT_EQ(' ', sel.ch(71, 7));
    // The bar is 64 cells wide, columns 8 to 71. With two topics, rows 8 to 18 have bars but no
    // titles.
    EXPECT_EQ(std::string(64, ' '), sel.row(8).substr(8, 64)) << "an empty bar past the last topic";
    EXPECT_NE(std::string::npos, sel.row(20).find("Use the Up, Down, Home, and End keys to select topic."));
    EXPECT_NE(std::string::npos, sel.row(21).find("Use the Enter key to go to to the selected topic."));
    EXPECT_NE(std::string::npos, sel.row(22).find("Use the Escape key to return to the viewer."));
    EXPECT_EQ(std::string(80, ' '), sel.row(24)) << "the selector covers the status row";
    EXPECT_EQ(BODY, sel.attr(0, 24));

    const ScreenShot& page = screens[1];
    EXPECT_EQ("hello", page.row(1).substr(0, 5));
    // The second topic's text follows the first directly: the title between them takes no row on
    // the page.
    EXPECT_EQ("world", page.row(2).substr(0, 5));
    EXPECT_EQ(std::string(80, ' '), page.row(3));
    EXPECT_EQ(BODY, page.attr(40, 23));
    EXPECT_EQ("Line:  0" + std::string(14, ' ') + LEGEND, page.row(24));
    for (int c = 0; c < 80; ++c) EXPECT_EQ(BAR, page.attr(c, 24)) << c;
    EXPECT_EQ(0, page.cursor_column);
    EXPECT_EQ(25, page.cursor_row) << "cursor parked below the screen";
    EXPECT_TRUE(nothing_allocated());
}

TEST_F(HelpViewTest, SelectorWindowFollowsTheSelection) {
    // End, Home, then Enter on topic 10 and F2 from line 100, where the window
    // opens with six topics above the selection.
    EXPECT_EQ(1, view(topics_of_ten_lines(20), {KEY_END, KEY_HOME, KEY_DOWN, KEY_ESC, KEY_F2, KEY_END,
                                                KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_UP,
                                                KEY_UP, KEY_UP, KEY_ENTER, KEY_F2, KEY_ESC, KEY_ESC}));
    auto title_at = [](const ScreenShot& s, int r) { return s.row(r).substr(10, 8); };
    auto marked_row = [](const ScreenShot& s) {
        // Gives the row whose bar has both markers, -1 when there is none and -2 when there are
        // several, so a marker left behind on an old row fails the comparison too.
        int found = -1;
        for (int r = 6; r <= 18; ++r)
            if (s.ch(8, r) == 0x10 && s.ch(71, r) == 0x11) found = found == -1 ? r : -2;
        return found;
    };
    const ScreenShot& after_end = screens[1];
    // The window has 13 rows, so with the last of 20 topics at the bottom it starts at 20 - 13 =
    // 7.
    EXPECT_EQ("Topic 7 ", title_at(after_end, 6));
    EXPECT_EQ("Topic 19", title_at(after_end, 18));
    EXPECT_EQ(18, marked_row(after_end));
    const ScreenShot& after_home = screens[2];
    EXPECT_EQ("Topic 0 ", title_at(after_home, 6));
    EXPECT_EQ("Topic 12", title_at(after_home, 18));
    EXPECT_EQ(6, marked_row(after_home));
    EXPECT_EQ(7, marked_row(screens[3])) << "Down moves the markers only";
    EXPECT_EQ("Line:  0", screens[4].row(24).substr(0, 8)) << "ESC keeps the line";

    // End then nine Ups: topic 10, window still 7 .. 19.
    const ScreenShot& on_ten = screens[15];
    EXPECT_EQ("Topic 7 ", title_at(on_ten, 6));
    // Topic 10 in a window that starts at 7 is on row 6 + (10 - 7) = 9; moving up inside the
    // window does not scroll it.
    EXPECT_EQ(9, marked_row(on_ten));
    const ScreenShot& page = screens[16];
    EXPECT_EQ("Line:  100", page.row(24).substr(0, 10));
    EXPECT_EQ("line 100", page.row(1).substr(0, 8));
    const ScreenShot& reopened = screens[17];
    EXPECT_EQ("Topic 4 ", title_at(reopened, 6));
    // Reopening places the window anew: 10 - 6 = 4 comes first, and the selection is on row 6 + 6
    // = 12 instead of 9.
    EXPECT_EQ(12, marked_row(reopened));
}

TEST_F(HelpViewTest, PagingKeysAndTheirLimits) {
    // No topics: the notice, then paging over 50 lines.
    EXPECT_EQ(1, view(numbered_lines(50), {'x', KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_END, KEY_UP,
                                           KEY_PGUP, KEY_HOME, KEY_UP, 'q', KEY_ESC}));
    ASSERT_EQ(12u, screens.size());
    EXPECT_EQ("This file contains no topics list", screens[0].row(12).substr(24, 33));
    EXPECT_EQ("-- Press any key to continue --", screens[0].row(16).substr(25, 31));
    struct Step { size_t screen; int top; };
    // PgDn moves 22 lines although 23 body rows are shown, so one line stays in view. The third
    // PgDn would reach 66 and stops at 49, the last line; PgUp from 48 gives 26. Down at 49 and Up
    // at 0 leave the line as it is.
    const Step steps[] = {{1, 0}, {2, 22}, {3, 44}, {4, 49}, {5, 49}, {6, 49}, {7, 48}, {8, 26}, {9, 0}, {10, 0}};
    for (const Step& s : steps) {
        const ScreenShot& shot = screens[s.screen];
        std::string status = "Line:  " + std::to_string(s.top);
        EXPECT_EQ(status, shot.row(24).substr(0, status.size())) << s.screen;
        std::string first = "line " + std::to_string(s.top);
        EXPECT_EQ(first, shot.row(1).substr(0, first.size())) << s.screen;
    }
    // The last line on the first body row, blank rows below it.
    for (int r = 2; r <= 23; ++r) EXPECT_EQ(std::string(80, ' '), screens[4].row(r)) << r;
    EXPECT_EQ(BODY, screens[4].attr(0, 23));
    // The x only dismisses the notice and is silent, as are the movement keys at their limits; the
    // q is what rings.
    EXPECT_EQ(1, sim::bell_count) << "only the key without a meaning rings";
}

TEST_F(HelpViewTest, KeysThatChangeNothingDrawNothing) {
    write_file("t.hlp", "\x0E" "A\r\n" + numbered_lines(30));
    keys({KEY_ESC, KEY_UP, KEY_HOME, 'q', KEY_END, KEY_DOWN, KEY_PGDN, KEY_DOWN, KEY_ESC});
    mark_after_each_screen();
    EXPECT_EQ(1, help_view("t.hlp"));
    ASSERT_EQ(9u, screens.size());
    // Index k belongs to screens[k], and entry 0 is not used because the loop starts at 1. Drawing
    // is expected after the ESC that closes the selector (1) and after End (5). The keys between
    // and after them meet a limit or have no meaning, so the mark must survive.
    const bool expect_untouched[] = {false, false, true, true, true, false, true, true, true};
    for (size_t k = 1; k < screens.size(); ++k) EXPECT_EQ(expect_untouched[k], untouched(screens[k])) << k;
    EXPECT_EQ("line 29", screens[5].row(1).substr(0, 7));
}

TEST_F(HelpViewTest, OverstrikeCellsAndTheirColours) {
    // Each case is one line of the document and one row of the page. Of the row, only as many
    // cells are compared as shown has, and colours needs one letter for each of them.
    struct Case {
        const char* what;
        std::string line;
        std::string shown;   // the first cells of the row
        std::string colours; // per cell: . plain, B bold, U underlined
    };
    // 81 characters: 79 fit, and both the y and the z must be missing from the row.
    const std::string long_line = std::string(79, 'x') + "yz";
    // The character written last is the one shown, and the colour tells what it met: the same
    // character gives bold, an underscore on either side gives underline, and two underscores
    // count as the same character. In the tab case x is expected in column 6, not 8, as if the
    // three bytes A, backspace, A all counted towards a tab stop at 8, which leaves five blanks.
    const Case cases[] = {
        {"same letter twice is bold", "xA\bAx", "xAx", ".B."},
        {"underscore then letter", "_\bB", "B ", "U."},
        {"letter then underscore", "B\b_", "_", "U"},
        {"two underscores are bold", "_\b_", "_", "B"},
        {"CR and underscores", "word\r____", "____", "UUUU"},
        {"CR and the same word", "word\rword", "word", "BBBB"},
        {"later writes stay marked", "A\bA\b_\bB", "B", "U"},
        {"tab after overstrike", "A\bA\tx", "A     x", "B......"},
        {"leading backspace hides the line", "\bhidden", "      ", "......"},
        {"backspace past column 0 ends the walk", "ab\b\b\bcd", "ab", ".."},
    };
    std::string bytes = "\x0ET\r\n";
    for (const Case& c : cases) bytes += c.line + "\r\n";
    bytes += long_line + "\r\n";
    // Enter opens topic 0, whose title takes no line, so case i is on row i + 1.
    ASSERT_EQ(1, view(bytes, {KEY_ENTER, KEY_ESC}));
    const ScreenShot& page = screens[1];
    int row = 1;
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ((uint8_t)c.shown[i], page.ch((int)i, row)) << c.what << " column " << i;
            uint8_t attr = c.colours[i] == 'B' ? BOLD : c.colours[i] == 'U' ? UNDERLINE : BODY;
            EXPECT_EQ(attr, page.attr((int)i, row)) << c.what << " column " << i;
        }
        ++row;
    }
    // After the loop row has moved past the last case, to the row of the long line.
    EXPECT_EQ(std::string(79, 'x') + " ", page.row(row)) << "79 columns shown, the last stays blank";
}

TEST_F(HelpViewTest, KeyScreenAndBack) {
    EXPECT_EQ(1, view("\x0E" "A\r\ntext\r\n", {KEY_ESC, KEY_F1, ' ', KEY_ESC}));
    // The script gives the selector, the viewer, the key screen and the viewer again as screens 0
    // to 3.
    const ScreenShot& keys_shown = screens[2];
    EXPECT_EQ("HOW TO NAVIGATE IN THE ON-LINE HELP VIEWER", keys_shown.row(3).substr(19, 42));
    EXPECT_EQ(std::string(42, '-'), keys_shown.row(4).substr(19, 42));
    EXPECT_EQ(std::string(80, ' '), keys_shown.row(5));
    EXPECT_EQ("KEY            ACTION", keys_shown.row(6).substr(13, 21));
    EXPECT_EQ("F1             Display this help screen", keys_shown.row(8).substr(13, 39));
    EXPECT_EQ("ESC            Exit the viewer", keys_shown.row(16).substr(13, 30));
    EXPECT_EQ("-- Press any key to return to viewer --", keys_shown.row(18).substr(21, 39));
    // The key screen covers the status row as well, so coming back has to draw that row again,
    // which screens[3] checks below.
    EXPECT_EQ(BODY, keys_shown.attr(0, 24));
    EXPECT_EQ("Viewing:", keys_shown.row(0).substr(0, 8)) << "the title row stays";
    EXPECT_EQ("text", screens[3].row(1).substr(0, 4));
    EXPECT_EQ("Line:  0", screens[3].row(24).substr(0, 8));
}

TEST_F(HelpViewTest, TopicAtTheEndShowsAnEmptyPage) {
    EXPECT_EQ(1, view("\x0E" "A\r\none\r\ntwo\r\n\x0E" "End", {KEY_END, KEY_ENTER, KEY_ESC}));
    const ScreenShot& page = screens[2];
    EXPECT_EQ("Line:  2", page.row(24).substr(0, 8));
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(std::string(80, ' '), page.row(r)) << r;
}

TEST_F(HelpViewTest, LongTitlesRunPastTheBarToTheScreenEdge) {
    std::string title(100, 'T');
    EXPECT_EQ(1, view("\x0E" + title + "\r\nx\r\n", {KEY_ESC, KEY_ESC}));
    // The marker is drawn after the title and stands in its way.
    EXPECT_EQ(std::string(61, 'T') + "\x11" + std::string(8, 'T'), screens[0].row(6).substr(10, 70));
    EXPECT_EQ(BAR, screens[0].attr(79, 6)) << "the title keeps the bar's colour past the bar";
}

// The largest topic table: 64 titles of 510 bytes, shown on their bars as
// short titles are, each cut at the screen's edge.
TEST_F(HelpViewTest, SixtyFourTitlesOf510BytesInTheSelector) {
    EXPECT_EQ(1, view(long_titles_document(), {KEY_END, KEY_ESC, KEY_ESC}));
    ASSERT_EQ(3u, screens.size());
    // Builds all 80 cells: 8 blanks, the marker or a blank, one more blank and 70 characters of
    // the title. The right marker then replaces the character in column 71.
    auto expected_row = [](int t, bool marked) {
        std::string title = long_title(t);
        std::string row = std::string(8, ' ') + (marked ? "\x10" : " ") + " " + title.substr(0, 70);
        if (marked) row[71] = '\x11';
        return row;
    };
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(expected_row(i, i == 0), screens[0].row(6 + i)) << "first window, row " << 6 + i;
        // With 64 topics the last window starts at 64 - 13 = 51, and the selected topic 63 is on
        // its last row, i = 12.
        EXPECT_EQ(expected_row(51 + i, i == 12), screens[1].row(6 + i)) << "after End, row " << 6 + i;
        for (int c = 8; c < 80; ++c) EXPECT_EQ(BAR, screens[1].attr(c, 6 + i)) << c;
    }
    EXPECT_EQ("SELECT TOPIC", screens[1].row(4).substr(34, 12));
    EXPECT_EQ(std::string(80, ' '), screens[1].row(19)) << "nothing runs on below the bars";
    EXPECT_TRUE(nothing_allocated());
}

TEST_F(HelpViewTest, FailuresShowTheirBoxAndLeaveNothing) {
    // Null and "" are different inputs here: a null name against an empty one, and no file against
    // a file of no bytes.
    struct Case {
        const char* what;
        const char* name;  // null: no name at all
        const char* bytes; // null: no file
        const char* text;
    };
    const Case cases[] = {
        {"no name", nullptr, nullptr, "No document specified"},
        {"empty name", "", nullptr, "No document specified"},
        {"missing file", "missing.hlp", nullptr, "Failed opening file:  missing.hlp"},
        {"empty file", "t.hlp", "", "Nothing to display"},
        {"only topics", "t.hlp", "\x0E" "A\r\n\x0E" "B\r\n", "Nothing to display"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh machine, so the screen has to be set up again and the
        // count of screens below covers this case only.
        boot();
        ASSERT_EQ(1, scr_init(1, -1, -1));
        if (c.bytes) write_file("t.hlp", c.bytes);
        // Two screens for two keys: the box does not close on ESC and waits for ENTER.
        keys({KEY_ESC, KEY_ENTER});
        EXPECT_EQ(0, help_view(c.name)) << c.what;
        ASSERT_EQ(2u, screens.size()) << c.what;
        const ScreenShot& box = screens[0];
        std::string text = c.text;
        // Texts are centred on column 40 with half the length rounded down: "No document
        // specified" has 21 characters and starts in column 40 - 10 = 30.
        EXPECT_EQ(text, box.row(12).substr(40 - text.size() / 2, text.size())) << c.what;
        EXPECT_EQ("ERROR", box.row(10).substr(38, 5)) << c.what;
        EXPECT_EQ(" Press ENTER to continue ", box.row(14).substr(28, 25)) << c.what;
        EXPECT_EQ(BAR, box.attr(3, 10)) << c.what;
        EXPECT_EQ(BAR, box.attr(76, 14)) << c.what;
        // The box reaches from column 3 to 76; the cells next to it must keep the plain screen's
        // colour.
        EXPECT_EQ(0x07, box.attr(2, 12)) << c.what;
        EXPECT_EQ(0x07, box.attr(77, 12)) << c.what;
        EXPECT_TRUE(nothing_allocated()) << c.what;
        if (c.bytes) remove("t.hlp");
    }
}

TEST_F(HelpViewTest, OutOfMemoryPartWayLeavesNothing) {
    write_file("t.hlp", topics_of_ten_lines(3));
    keys({KEY_ENTER});
    // Twelve allocations are allowed so that the failure comes after some memory is already held.
    // If loading came to need no more than that, no error box would appear and the test would have
    // to use a smaller number.
    sim_heap::allocations_left = 12;
    EXPECT_EQ(0, help_view("t.hlp"));
    // The single screen is the error box: the selector was never shown, and the one ENTER closes
    // the box.
    ASSERT_EQ(1u, screens.size());
    EXPECT_NE(std::string::npos, screens[0].row(12).find("Out of memory"));
    EXPECT_TRUE(nothing_allocated());
}

}  // namespace
