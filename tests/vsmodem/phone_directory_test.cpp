// The telephone directory editor on the simulated screen.
#include <string.h>
#include <string>
#include <vector>
#include "settings/settings.h"
#include "tests/vsmodem/widget_fixture.h"
#include "widgets/phone_directory.h"

namespace {

// Runs the directory editor against queued keys, then checks the screens it painted, the
// phone_entries table it edited and the value it left behind. A test fills phone_entries, and
// run() loads the value, queues the keys and calls the editor, which returns once it reads a key
// that leaves it. One picture of the screen is recorded for each key read, before the key acts, so
// screens[n] shows what key n found. The table outlives a test and a case of a loop, so the
// defaults are set again wherever old entries could matter.
class PhoneDirectoryTest : public WidgetTest {
protected:
    // The extra byte holds the terminating zero. The longest value tested is a 20-character
    // number, a space and a 20-character name in brackets: 20 + 1 + 22 = 43 characters.
    char value[PHONE_VALUE_CAPACITY + 1] = {};

    void SetUp() override {
        WidgetTest::SetUp();
        settings_defaults();
    }
    // Writes both fields, so an empty string clears what a field held. Lengths are not checked:
    // callers keep to 20 characters, the width of a field on the screen, and to entries 0 to 7.
    static void entry(int i, const char* name, const char* number) {
        strcpy(phone_entries[i].name, name);
        strcpy(phone_entries[i].number, number);
    }
    // The codes go behind keys that a test has queued already, so a loop can queue its moves first
    // and pass just the closing key here. The last code has to be one that leaves the editor, ESC
    // or F10, because nothing more is queued once the call has begun. The text in before must fit
    // value.
    void run(const char* before, std::initializer_list<int16_t> codes) {
        strcpy(value, before);
        keys(codes);
        phone_directory(" Telephone Number ", value, 40);
    }
    // Where the markers stand on a screen of 80 x 25: entry and column
    // (0 names, 1 numbers), or -1, -1 when there are none or more than a pair.
    static std::pair<int, int> markers(const ScreenShot& s) {
        std::pair<int, int> found{-1, -1};
        int pairs = 0;
        for (int i = 0; i < 8; ++i)
            for (int column = 0; column < 2; ++column) {
                // First cell of the field. A field is 20 cells with a blank cell on either side,
                // so the marks stand at x - 2 and x + 21: 14 and 37 for a name, 42 and 65 for a
                // number.
                int x = column == 0 ? 16 : 44;
                if (s.ch(x - 2, 5 + 2 * i) == LEFT_MARK && s.ch(x + 21, 5 + 2 * i) == RIGHT_MARK) {
                    found = {i, column};
                    ++pairs;
                }
            }
        // With two pairs on the screen, found would hold the later one and look valid, so the
        // count decides.
        return pairs == 1 ? found : std::pair<int, int>{-1, -1};
    }
};

TEST_F(PhoneDirectoryTest, ScreenGeometryOn80x25) {
    entry(0, "Alice", "5551234");
    entry(7, "Zed", "127.0.0.1:5000");
    scr_set_look(LOOK_BAR);
    scr_puts(0, 0, "title row");  // rows 0-1 and 23-24 are not the editor's
    scr_puts(0, 24, "notice row");
    run("", {KEY_ESC});
    ASSERT_EQ(1u, screens.size());
    const ScreenShot& s = screens[0];
    EXPECT_EQ("title row", s.row(0).substr(0, 9));
    EXPECT_EQ("notice row", s.row(24).substr(0, 10));
    EXPECT_TRUE(area_is(s, 0, 2, 79, 4, BLUE));
    EXPECT_EQ("Telephone Directory", s.row(3).substr(31, 19));
    EXPECT_EQ("Names", s.row(4).substr(16, 5));
    EXPECT_EQ("Numbers", s.row(4).substr(57, 7));
    for (int i = 0; i < 8; ++i) {
        // Entries take the odd rows 5 to 19, each followed by a blue row.
        int r = 5 + 2 * i;
        EXPECT_TRUE(area_is(s, 0, r, 15, r, BLUE)) << r;
        EXPECT_TRUE(area_is(s, 16, r, 35, r, GREY)) << r;
        EXPECT_TRUE(area_is(s, 36, r, 43, r, BLUE)) << r;
        EXPECT_TRUE(area_is(s, 44, r, 63, r, GREY)) << r;
        EXPECT_TRUE(area_is(s, 64, r, 79, r, BLUE)) << r;
        EXPECT_TRUE(area_is(s, 0, r + 1, 79, r + 1, BLUE)) << r + 1;
    }
    EXPECT_EQ("Alice ", s.row(5).substr(16, 6));
    EXPECT_EQ("5551234 ", s.row(5).substr(44, 8));
    EXPECT_EQ("127.0.0.1:5000", s.row(19).substr(44, 14));
    EXPECT_EQ(LEFT_MARK, s.ch(14, 5));
    EXPECT_EQ(RIGHT_MARK, s.ch(37, 5));
    EXPECT_EQ(' ', s.ch(15, 5));
    EXPECT_EQ(' ', s.ch(36, 5));
    EXPECT_EQ("\x1B\x18\x19\x1A to move cursor - ENTER to edit field - F10 when done - F1 = help",
              s.row(21).substr(6, 69));
    EXPECT_TRUE(area_is(s, 0, 20, 79, 22, BLUE));
    EXPECT_EQ(0, s.cursor_column);
    // Row 25 is one past the last row, which parks the cursor out of sight.
    EXPECT_EQ(25, s.cursor_row);
}

// Numbers are compared from entry 0 up, and the first one that is a prefix of the value wins, even
// if a later one matches more of it: with 555 in entry 5 and 5551234 in entry 6, the value 5551234
// opens on 5. An empty number would be a prefix of anything, so it has to be passed over;
// otherwise the value 1 would open on entry 0 instead of 4. Without a match the editor opens on
// entry 0.
TEST_F(PhoneDirectoryTest, OpensOnTheFirstEntryWhoseNumberBeginsTheValue) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> numbers;
        const char* value;
        int marked;
    };
    const Case cases[] = {
        {"an empty value", {{3, "555"}}, "", 0},
        {"no stored number begins the value", {{3, "555"}}, "556", 0},
        {"number and bracketed name", {{2, "555-1234"}}, "555-1234 [Bob]", 2},
        {"the lower of two prefixes", {{5, "555"}, {6, "5551234"}}, "5551234", 5},
        {"the lower of two prefixes, other order", {{5, "5551234"}, {6, "555"}}, "5551234", 5},
        {"an empty number never matches", {{4, "1"}}, "1", 4},
        {"a number longer than the value", {{1, "5551234"}}, "555", 0},
    };
    for (const Case& c : cases) {
        start_screen();
        // Removes the numbers of the case before, which could match ahead of this one's.
        settings_defaults();
        for (auto& n : c.numbers) strcpy(phone_entries[n.first].number, n.second);
        run(c.value, {KEY_ESC});
        EXPECT_EQ(std::make_pair(c.marked, 0), markers(screens[0])) << c.what;
    }
}

// The value is rebuilt from the marked entry, and the old text is replaced in full, so two empty
// fields leave an empty string. The space belongs to the bracketed name and stays when the number
// is empty. ESC and F10 store alike.
TEST_F(PhoneDirectoryTest, LeavingStoresTheNumberAndTheNameInBrackets) {
    struct Case { const char* name; const char* number; int16_t key; std::string value; };
    const Case cases[] = {
        {"Alice", "5551234", KEY_ESC, "5551234 [Alice]"},
        {"Alice", "5551234", KEY_F10, "5551234 [Alice]"},
        {"", "5551234", KEY_ESC, "5551234"},
        {"Alice", "", KEY_F10, " [Alice]"},
        {"", "", KEY_ESC, ""},
        {"NNNNNNNNNNNNNNNNNNNN", "01234567890123456789", KEY_ESC,
         "01234567890123456789 [NNNNNNNNNNNNNNNNNNNN]"},
    };
    for (const Case& c : cases) {
        start_screen();
        settings_defaults();
        entry(0, c.name, c.number);
        // No stored number begins this text, so the editor opens on entry 0, the one just filled.
        run("left over", {c.key});
        EXPECT_EQ(c.value, value);
    }
    // value still holds the result of the last case, so the longest one must stay last. The 40
    // that run() passes does not cut it.
    EXPECT_EQ(43u, strlen(value));
}

TEST_F(PhoneDirectoryTest, KeysMoveTheMarkers) {
    struct Case {
        const char* what;
        std::vector<int16_t> keys;
        std::pair<int, int> last;
        int beeps;
    };
    const Case cases[] = {
        {"Up from entry 0 wraps to 7", {KEY_UP}, {7, 0}, 0},
        {"Down from 7 wraps to 0", {KEY_UP, KEY_DOWN}, {0, 0}, 0},
        {"Tab goes to the number, then the next name", {KEY_TAB, KEY_TAB, KEY_TAB}, {1, 1}, 0},
        {"Tab from the number of entry 7", {KEY_UP, KEY_TAB, KEY_TAB}, {0, 0}, 0},
        {"Left and Right both toggle", {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, KEY_LEFT, KEY_LEFT}, {0, 1}, 0},
        {"other keys beep", {KEY_HOME, KEY_PGDN, 'a', KEY_BACKSPACE, KEY_F2, KEY_DEL}, {0, 0}, 6},
    };
    for (const Case& c : cases) {
        start_screen();
        // Queued ahead of the ESC from run(), so the last screen, taken before ESC acts, shows
        // where the moves ended.
        for (int16_t k : c.keys) keys({k});
        run("", {KEY_ESC});
        EXPECT_EQ(c.last, markers(screens.back())) << c.what;
        EXPECT_EQ(c.beeps, sim::bell_count) << c.what;
    }
}

TEST_F(PhoneDirectoryTest, EnterEditsTheMarkedFieldInPlace) {
    // The screen numbers below depend on this list. Down and Enter are keys 0 and 1, so screens[2]
    // is the name's editor waiting for B; the Enter on the number is key 7, so screens[8] is the
    // number's editor. A key added here shifts them.
    run("", {KEY_DOWN, KEY_ENTER, 'B', 'o', 'b', KEY_ENTER, KEY_TAB, KEY_ENTER, '5', '5', '5', KEY_ENTER, KEY_ESC});
    EXPECT_STREQ("Bob", phone_entries[1].name);
    EXPECT_STREQ("555", phone_entries[1].number);
    EXPECT_EQ("555 [Bob]", std::string(value));
    // The name's editor, then its box painted over by the entries again.
    EXPECT_EQ(" Name ", screens[2].row(10).substr(37, 6));
    EXPECT_TRUE(area_is(screens[2], 30, 12, 49, 12, BLUE)) << "a 20-cell field";
    EXPECT_EQ(" Telephone number ", screens[8].row(10).substr(31, 18));
    const ScreenShot& after = screens.back();
    EXPECT_EQ("Bob ", after.row(7).substr(16, 4));
    EXPECT_EQ("555 ", after.row(7).substr(44, 4));
    // Row 10 is the gap below entry 2, where the titles of the edit boxes stood.
    EXPECT_TRUE(area_is(after, 0, 10, 79, 10, BLUE));
    EXPECT_TRUE(area_is(after, 0, 15, 15, 15, BLUE)) << "no shadow left";
    EXPECT_EQ(std::make_pair(1, 1), markers(after));
}

TEST_F(PhoneDirectoryTest, EditsStayWhenLeavingWithEsc) {
    run("", {KEY_ENTER, 'A', KEY_ENTER, KEY_ESC});
    EXPECT_STREQ("A", phone_entries[0].name);
    EXPECT_EQ(" [A]", std::string(value));
}

TEST_F(PhoneDirectoryTest, F1OpensHelpThenTheWholeScreenIsPaintedAgain) {
    // The value opens the editor on entry 2 and Right moves to its number. This differs from the
    // starting place, so the last screen can tell a kept marker from a reset one.
    entry(2, "Carol", "777");
    // No help file here: the help subsystem's error box, closed with Enter.
    run("777", {KEY_RIGHT, KEY_F1, KEY_ENTER, KEY_ESC});
    ASSERT_EQ(4u, screens.size());
    EXPECT_NE(std::string::npos, screens[2].row(12).find("Failed opening file:  vsmodem.hlp"));
    const ScreenShot& s = screens[3];
    EXPECT_EQ("VSMODEM version 1.05", s.row(0).substr(30, 20));
    EXPECT_EQ(GREY, s.attr(0, 24));
    EXPECT_EQ("Telephone Directory", s.row(3).substr(31, 19));
    EXPECT_TRUE(area_is(s, 0, 12, 15, 14, BLUE));
    EXPECT_EQ(std::make_pair(2, 1), markers(s));
    EXPECT_EQ("Carol", s.row(9).substr(16, 5));
}

// Shorter screens list the entries on consecutive rows from row 3 below the
// title and headings on row 2, scrolled to the marked entry.
TEST_F(PhoneDirectoryTest, ShortScreensScrollToTheMarkedEntry) {
    // shown is how many entries are visible at once. Below 24 rows it is rows - 7, at most 8:
    // three rows lie above the list and four run from the help line to the bottom, so 10 rows
    // leave room for 3.
    struct Case { uint8_t columns, rows; int shown; };
    const Case cases[] = {{60, 10, 3}, {80, 14, 7}, {80, 20, 8}, {60, 24, 8}};
    for (const Case& c : cases) {
        start_screen(c.columns, c.rows);
        settings_defaults();
        for (int i = 0; i < 8; ++i) entry(i, ("name " + std::to_string(i)).c_str(), "");
        std::vector<int16_t> down(7, KEY_DOWN);
        for (int16_t k : down) keys({k});
        run("", {KEY_ENTER, 'x', KEY_ENTER, KEY_ESC});
        EXPECT_STREQ("xname 7", phone_entries[7].name);
        // Two fields of 20 and the gap of 8 make 48 cells, centred: column 16 of 80, column 6 of
        // 60.
        int nx = c.columns / 2 - 24;
        bool full = c.rows >= 24;
        for (size_t k = 0; k < 8; ++k) {
            const ScreenShot& s = screens[k];
            // The list scrolls just far enough to keep the marked entry on its last row. With 3
            // shown, entry 7 gives first = 5 and stands on row 3 + 7 - 5 = 5.
            int first = (int)k < c.shown ? 0 : (int)k - c.shown + 1;
            int r = full ? 5 + 2 * (int)k : 3 + (int)k - first;
            EXPECT_EQ(LEFT_MARK, s.ch(nx - 2, r)) << (int)c.rows << " entry " << k;
            EXPECT_EQ("name " + std::to_string(k), s.row(r).substr(nx, 6)) << (int)c.rows;
        }
        const ScreenShot& last = screens.back();
        int help = c.rows - 4;
        EXPECT_NE(std::string::npos, last.row(help).find("\x1B\x18\x19\x1A")) << (int)c.rows;
        EXPECT_TRUE(area_is(last, 0, help + 1, c.columns - 1, c.rows - 3, BLUE)) << (int)c.rows;
        if (!full) {
            EXPECT_EQ("VSMODEM", last.row(0).substr(c.columns / 2 - 10, 7)) << "title rows painted after the editor";
            EXPECT_EQ("Names", last.row(2).substr(nx, 5));
            EXPECT_EQ("Telephone Directory", last.row(2).substr(c.columns / 2 - 9, 19));
        }
    }
}

}  // namespace
