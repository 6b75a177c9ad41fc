// The line editor on the simulated screen.
#include <string.h>
#include <string>
#include <vector>
#include "tests/vsmodem/widget_fixture.h"
#include "widgets/line_editor.h"

namespace {

enum : uint8_t { MORE_BEFORE_ARROW = 17, MORE_AFTER_ARROW = 16 };  // the arrows beside the field

class LineEditorTest : public WidgetTest {
protected:
    // Edits `before` in a buffer one byte larger than `capacity` characters,
    // with guard bytes after it; returns the text left in the buffer.
    std::string edit(const std::string& before, int16_t width, std::initializer_list<int16_t> codes,
                     int capacity = 42) {
        return edit(before, width, std::vector<int16_t>(codes), capacity);
    }
    std::string edit(const std::string& before, int16_t width, const std::vector<int16_t>& codes,
                     int capacity = 42) {
        std::vector<char> buffer((size_t)capacity + 1 + 8, '#');
        memcpy(buffer.data(), before.c_str(), before.size() + 1);
        for (int16_t k : codes) keys({k});
        edit_line(" Modem dial command ", buffer.data(), width);
        for (size_t k = (size_t)capacity + 1; k < buffer.size(); ++k)
            EXPECT_EQ('#', buffer[k]) << "written past the buffer";
        return buffer.data();
    }
};

TEST_F(LineEditorTest, BoxGeometryOn80x25) {
    struct Case { int16_t width; int field_first, field_last; };
    // A field wider than the box allows is cut to 48 cells, with the arrows' columns inside the box.
    for (const Case& c : {Case{40, 20, 59}, Case{20, 30, 49}, Case{60, 16, 63}}) {
        start_screen();
        edit("ATDT", c.width, {KEY_ENTER});
        ASSERT_EQ(1u, screens.size());
        const ScreenShot& s = screens[0];
        EXPECT_TRUE(area_is(s, 15, 10, 64, 11, GREY));
        EXPECT_TRUE(area_is(s, 15, 13, 64, 14, GREY));
        EXPECT_TRUE(area_is(s, 15, 12, c.field_first - 1, 12, GREY));
        EXPECT_TRUE(area_is(s, c.field_first, 12, c.field_last, 12, BLUE));
        EXPECT_TRUE(area_is(s, c.field_last + 1, 12, 64, 12, GREY));
        EXPECT_TRUE(box_is(s, 15, 10, 50, 5, GREY, CHECK_FRAME_ONLY));
        EXPECT_EQ(" Modem dial command ", s.row(10).substr(30, 20));
        EXPECT_TRUE(run_of(s, 10, 15, 29, RULE));
        EXPECT_EQ(" press ENTER when done ", s.row(14).substr(29, 23));
        EXPECT_TRUE(run_of(s, 14, 15, 28, RULE));
        EXPECT_EQ("ATDT", s.row(12).substr(c.field_first, 4));
        EXPECT_EQ(c.field_first, s.cursor_column) << "the cursor starts on the first character";
        EXPECT_EQ(12, s.cursor_row);
    }
    EXPECT_EQ(0, sim::cursor_column());
    EXPECT_EQ(25, sim::cursor_row()) << "parked on leaving";
}

TEST_F(LineEditorTest, KeysEditTheText) {
    struct Case {
        const char* what;
        std::string before;
        int16_t width;
        std::vector<int16_t> keys;
        std::string after;
        int beeps;
        int last_pos;  // cursor on the last screen, from the field's start
    };
    const Case cases[] = {
        {"typing inserts at pos", "ATDT", 40, {'X'}, "XATDT", 0, 1},
        {"Right stops after the last character", "ATA", 40, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, "ATA", 1, 3},
        {"Left at the start beeps", "ATA", 40, {KEY_LEFT, KEY_RIGHT, KEY_LEFT}, "ATA", 1, 0},
        {"Del at pos 0", "ATA", 40, {KEY_DEL}, "TA", 0, 0},
        {"Del at the end beeps", "ATA", 40, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_DEL}, "ATA", 1, 3},
        {"Backspace at pos 0 beeps", "ATA", 40, {KEY_BACKSPACE}, "ATA", 1, 0},
        {"Backspace removes before pos", "ATDT", 40, {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE}, "ADT", 0, 1},
        {"a full field takes no more", "12345", 5, {'x', KEY_RIGHT, '6', ' '}, "12345", 3, 1},
        {"an empty text grows", "", 40, {'A', 'T', 'A'}, "ATA", 0, 3},
        {"Home, End, Tab and other keys beep", "ATA", 40,
         {KEY_HOME, KEY_END, KEY_TAB, KEY_UP, KEY_F1, KEY_F10, 127, 128, 200, 3}, "ATA", 10, 0},
        {"characters 32 and 126 are printable", "", 40, {' ', '~'}, " ~", 0, 2},
    };
    for (const Case& c : cases) {
        start_screen();
        std::vector<int16_t> script = c.keys;
        script.push_back(KEY_ENTER);
        for (int16_t k : script) keys({k});
        std::vector<char> buffer(64, 0);
        strcpy(buffer.data(), c.before.c_str());
        edit_line(" t ", buffer.data(), c.width);
        EXPECT_EQ(c.after, buffer.data()) << c.what;
        EXPECT_EQ(c.beeps, sim::bell_count) << c.what;
        int field = 40 - c.width / 2;
        EXPECT_EQ(field + c.last_pos, screens.back().cursor_column) << c.what;
        EXPECT_EQ(c.after.substr(0, (size_t)c.width), screens.back().row(12).substr(field, c.after.size())) << c.what;
    }
}

TEST_F(LineEditorTest, EscGivesBackTheTextAsItWas) {
    EXPECT_EQ("ATDT", edit("ATDT", 40, {'X', KEY_DEL, KEY_RIGHT, KEY_BACKSPACE, 'Y', KEY_ESC}));
    start_screen();
    EXPECT_EQ("", edit("", 40, {'a', 'b', KEY_ESC}));
    start_screen();
    EXPECT_EQ("YATDT", edit("ATDT", 40, {'Y', KEY_ENTER})) << "Enter keeps the edits";
}

// A value read from the configuration file may be longer than the field (a
// modem text of 42 characters in a field of 40): the field scrolls so that
// the cursor and the characters it acts on are shown, with an arrow beside
// the field where text is hidden, and nothing lands outside the box.
TEST_F(LineEditorTest, OverLongTextScrollsSoThatEveryCharacterIsShownAndReachable) {
    std::string long_text;
    for (int k = 0; k < 42; ++k) long_text += (char)('A' + k % 26);  // ...XYZAB...OP
    std::vector<int16_t> script(41, KEY_RIGHT);
    script.insert(script.end(), {KEY_DEL, KEY_RIGHT, KEY_ENTER});
    start_screen();
    EXPECT_EQ(long_text.substr(0, 41), edit(long_text, 40, script));
    EXPECT_EQ(1, sim::bell_count) << "only the Right at the end of the text";

    ASSERT_EQ(44u, screens.size());  // one a key
    struct Case {
        size_t screen;    // 0 as opened, k after k Rights, 42 after Del
        size_t first;     // the first character in the field
        int cursor;       // the cursor's column
        uint8_t before;   // the box's cells beside the field
        uint8_t after;
    };
    const Case cases[] = {
        {0, 0, 20, ' ', MORE_AFTER_ARROW},
        {39, 0, 59, ' ', MORE_AFTER_ARROW},
        {40, 1, 59, MORE_BEFORE_ARROW, MORE_AFTER_ARROW},
        {41, 2, 59, MORE_BEFORE_ARROW, ' '},  // the last character under the cursor
        {42, 1, 60, MORE_BEFORE_ARROW, ' '},  // it is gone; the cursor after the text
    };
    for (const Case& c : cases) {
        const ScreenShot& s = screens[c.screen];
        std::string text = c.screen == 42 ? long_text.substr(0, 41) : long_text;
        EXPECT_EQ(text.substr(c.first, 40), s.row(12).substr(20, 40)) << "screen " << c.screen;
        EXPECT_TRUE(area_is(s, 20, 12, 59, 12, BLUE)) << "screen " << c.screen;
        EXPECT_EQ(c.cursor, s.cursor_column) << "screen " << c.screen;
        EXPECT_EQ(c.before, s.ch(19, 12)) << "screen " << c.screen;
        EXPECT_EQ(c.after, s.ch(60, 12)) << "screen " << c.screen;
        EXPECT_TRUE(area_is(s, 15, 12, 19, 12, GREY)) << "screen " << c.screen;
        EXPECT_TRUE(area_is(s, 60, 12, 64, 12, GREY)) << "screen " << c.screen;
        EXPECT_EQ(BLUE, s.attr(14, 12)) << "nothing left of the box";
        EXPECT_EQ(SHADOW, s.attr(65, 12)) << "nothing right of the box";
    }

    // Back from the end: Left scrolls the field one character early, so that
    // the character Backspace removes is shown; typing into the longer text
    // beeps.
    std::vector<int16_t> back(42, KEY_RIGHT);
    back.insert(back.end(), 40, KEY_LEFT);
    back.insert(back.end(), {'x', KEY_BACKSPACE, KEY_ENTER});
    start_screen();
    EXPECT_EQ(long_text.substr(0, 1) + long_text.substr(2), edit(long_text, 40, back));
    EXPECT_EQ(1, sim::bell_count) << "the x";
    const ScreenShot& end = screens[42];
    EXPECT_EQ(long_text.substr(2, 40), end.row(12).substr(20, 40));
    EXPECT_EQ(60, end.cursor_column) << "after the text, as in a full field";
    const ScreenShot& near_start = screens[82];  // pos 2
    EXPECT_EQ(long_text.substr(1, 40), near_start.row(12).substr(20, 40));
    EXPECT_EQ(21, near_start.cursor_column);
    EXPECT_EQ(MORE_BEFORE_ARROW, near_start.ch(19, 12));
    EXPECT_EQ(MORE_AFTER_ARROW, near_start.ch(60, 12));
}

TEST_F(LineEditorTest, FitsTheSmallestScreen) {
    start_screen(60, 10);
    EXPECT_EQ("ATDTX", edit("ATDT", 40, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'X', KEY_ENTER}));
    const ScreenShot& s = screens[0];
    EXPECT_TRUE(area_is(s, 10, 5, 49, 5, BLUE));
    EXPECT_EQ("ATDT", s.row(5).substr(10, 4));
    EXPECT_EQ(RULE, s.ch(5, 3));
    EXPECT_EQ(RULE, s.ch(54, 7));
    EXPECT_EQ(SHADOW, s.attr(55, 8));
}

}  // namespace
