// The pick list and its five handlers on the simulated screen.
#include <string.h>
#include <vector>
#include "settings/settings.h"
#include "tests/vsmodem/widget_fixture.h"
#include "widgets/pick_list.h"

namespace {

// Checks the pop-up list that lets one of several texts be chosen, first through pick_list()
// itself and then through the handlers that write the choice into a setting. Keys are queued
// before the call and a screen is recorded for each key read, before it acts, so the keys, marked
// items and screens of a case line up one to one. The box is centred, four cells wider than its
// longest item and two rows taller than the list.
class PickListTest : public WidgetTest {};

// The six time-outs have at most 3 characters: width 7 from column 40 - 3 = 37, height 8 from row
// 12 - 4 = 8. The eight channels of 21 characters give width 25 from column 28 and height 10 from
// row 7.
TEST_F(PickListTest, BoxGeometryOn80x25) {
    struct Case {
        const char* title;
        const char* const* items;
        int x, y, w, h;
        // -1 when there is no title and the rule must run unbroken. Otherwise the title is centred
        // with its own spaces: 13 characters start at 40 - 6 = 34.
        int title_column;
    };
    const Case cases[] = {
        {"", timeout_choices, 37, 8, 7, 8, -1},
        {" COM channel ", channel_choices, 28, 7, 25, 10, 34},
    };
    for (const Case& c : cases) {
        start_screen();
        keys({KEY_ENTER});
        EXPECT_EQ(0, pick_list(c.title, c.items, "", PICK_NO_CANCEL_KEY));
        ASSERT_EQ(1u, screens.size());
        const ScreenShot& s = screens[0];
        int right = c.x + c.w - 1, bottom = c.y + c.h - 1;
        EXPECT_TRUE(box_is(s, c.x, c.y, c.w, c.h, GREY)) << c.title;
        EXPECT_TRUE(run_of(s, bottom, c.x, right, RULE)) << c.title;
        for (int k = 0; c.items[k]; ++k)
            EXPECT_EQ(c.items[k], s.row(c.y + 1 + k).substr(c.x + 2, strlen(c.items[k])));
        EXPECT_EQ(LEFT_MARK, s.ch(c.x, c.y + 1));
        EXPECT_EQ(RIGHT_MARK, s.ch(right, c.y + 1));
        EXPECT_EQ(' ', s.ch(c.x + 1, c.y + 1));
        if (c.title_column < 0) {
            EXPECT_TRUE(run_of(s, c.y, c.x, right, RULE)) << "no title over the rule";
        } else {
            EXPECT_EQ(c.title, s.row(c.y).substr(c.title_column, strlen(c.title)));
            EXPECT_EQ(RULE, s.ch(c.title_column - 1, c.y));
        }
        EXPECT_EQ(0, s.cursor_column);
        EXPECT_EQ(25, s.cursor_row);
    }
}

TEST_F(PickListTest, KeysMoveTheMarkersAndChoose) {
    const char* const one[] = {"only", nullptr};
    const char* const cut[] = {"a", "b", "", "c", nullptr};  // ends at the empty text
    struct Case {
        const char* what;
        const char* const* items;
        const char* current;
        // Tested ahead of the other keys, so even Enter can cancel, and the result is then -1. In
        // the cases that pass -1 here, ESC returns the item the list opened on, not the one
        // marked: from 9600, two Downs and ESC still give 2.
        KeyCode cancel;
        std::vector<int16_t> keys;
        int16_t result;
        std::vector<int> marked;  // item marked on each screen
        int beeps;
    };
    const Case cases[] = {
        {"Enter takes the item opened on", timeout_choices, "90", -1, {KEY_ENTER}, 3, {3}, 0},
        {"letter case is ignored", handshake_choices, "use rts/cts", -1, {KEY_ENTER}, 1, {1}, 0},
        {"no match opens on item 0", timeout_choices, "45", -1, {KEY_ESC}, 0, {0}, 0},
        {"Up on the first wraps to the last", timeout_choices, "15", -1, {KEY_UP, KEY_ENTER}, 5, {0, 5}, 0},
        {"Down and Tab wrap to the first", timeout_choices, "120", -1,
         {KEY_DOWN, KEY_TAB, KEY_DOWN, KEY_ENTER}, 1, {4, 5, 0, 1}, 0},
        {"ESC gives back the item opened on", speed_choices, "9600", -1, {KEY_DOWN, KEY_DOWN, KEY_ESC}, 2,
         {2, 3, 4}, 0},
        {"a one-item list never moves", one, "x", -1, {KEY_DOWN, KEY_UP, KEY_TAB, KEY_ENTER}, 0, {0, 0, 0, 0}, 0},
        {"the list ends at an empty text", cut, "c", -1, {KEY_UP, KEY_ENTER}, 1, {0, 1}, 0},
        {"other keys beep", mission_choices, "", -1,
         {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_PGDN, KEY_F1, 'a', KEY_SPACE, KEY_BACKSPACE, KEY_ENTER}, 0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        {"ESC as the cancel key gives -1", mission_choices, "Wing mode", KEY_ESC, {KEY_DOWN, KEY_ESC}, -1, {1, 0}, 0},
        {"the cancel key comes before Enter", mission_choices, "", KEY_ENTER, {KEY_ENTER}, -1, {0}, 0},
    };
    for (const Case& c : cases) {
        start_screen();
        keys({});
        for (int16_t k : c.keys) keys({k});
        EXPECT_EQ(c.result, pick_list("", c.items, c.current, c.cancel)) << c.what;
        EXPECT_EQ(c.beeps, sim::bell_count) << c.what;
        // Stops the test here because the loop below uses the screen number as an index into
        // marked.
        ASSERT_EQ(c.marked.size(), screens.size()) << c.what;
        // Counts by the list's own rule, up to a null pointer or an empty text, so cut has 2 items
        // although "c" follows.
        int n = 0;
        while (c.items[n] && c.items[n][0]) ++n;
        int w = 0;
        for (int k = 0; k < n; ++k) w = std::max(w, (int)strlen(c.items[k]));
        w += 4;
        // Each half is rounded down before it is subtracted, which puts an odd width one cell to
        // the right of (80 - w) / 2: a width of 7 starts at 37, not 36.
        int x = 40 - w / 2, y = 12 - (n + 2) / 2;
        for (size_t i = 0; i < screens.size(); ++i)
            for (int k = 0; k < n; ++k) {
                bool marked = k == c.marked[i];
                EXPECT_EQ(marked ? LEFT_MARK : ' ', screens[i].ch(x, y + 1 + k)) << c.what << " screen " << i;
                EXPECT_EQ(marked ? RIGHT_MARK : ' ', screens[i].ch(x + w - 1, y + 1 + k)) << c.what;
            }
    }
}

// A handler stores the list's own spelling, so Enter alone turns "off" into "OFF". ESC does not
// keep a value that is missing from the list: 45 matches nothing, the list opens on its first
// item, and ESC gives that item back, so 15 is stored.
TEST_F(PickListTest, HandlersStoreTheChosenText) {
    struct Case {
        void (*handler)(const char*, char*, int16_t);
        SettingId id;
        const char* before;
        std::vector<int16_t> keys;
        const char* after;
    };
    const Case cases[] = {
        {pick_timeout, SETTING_MODEM_TIMEOUT, "45", {KEY_ESC}, "15"},
        {pick_handshake, SETTING_HWHANDSHAKE, "off", {KEY_ENTER}, "OFF"},
        {pick_speed, SETTING_COM_SPEED, "57600", {KEY_DOWN, KEY_ENTER}, "115200"},
        {pick_channel, SETTING_COM_CHANNEL, "COM1  port 3F8  IRQ 4", {KEY_UP, KEY_ENTER}, "COM4  port 2E8  IRQ 7"},
        {pick_mission, SETTING_MISSION, "Duel mode", {KEY_TAB, KEY_ENTER}, "Wing mode"},
    };
    for (const Case& c : cases) {
        start_screen();
        char* value = setting_value(c.id);
        strcpy(value, c.before);
        for (int16_t k : c.keys) keys({k});
        const SettingField& row = settings_table[setting_index(c.id)];
        c.handler(row.label, value, row.width);
        EXPECT_STREQ(c.after, value);
    }
}

// The two missions make a box 4 rows high, so its title is on row 12 - 2 = 10. The time-out's
// label has 30 characters and its box only 7 cells, so the top rule must show in columns 37 to 43
// of row 8.
TEST_F(PickListTest, TitleOfTheHandlersListIsTheLabelExceptForTheTimeOut) {
    strcpy(setting_value(SETTING_MISSION), "Duel mode");
    keys({KEY_ENTER});
    pick_mission(" Mission ", setting_value(SETTING_MISSION), 40);
    EXPECT_EQ(" Mission ", screens[0].row(10).substr(36, 9));
    start_screen();
    keys({KEY_ENTER});
    pick_timeout(" Connection timeout (seconds) ", setting_value(SETTING_MODEM_TIMEOUT), 3);
    EXPECT_TRUE(run_of(screens[0], 8, 37, 43, RULE));
}

// Eight items and two rules fill all 10 rows, the fewest scr_init accepts, so a ninth item would
// not fit. The width of 25 starts at column 30 - 12 = 18, and Up from item 0 wraps to item 7 on
// row 8, just above the bottom rule.
TEST_F(PickListTest, TheLongestListFitsTheSmallestScreen) {
    start_screen(60, 10);
    keys({KEY_UP, KEY_ENTER});
    EXPECT_EQ(7, pick_list(" COM channel ", channel_choices, "", PICK_NO_CANCEL_KEY));
    const ScreenShot& s = screens[1];
    EXPECT_EQ(RULE, s.ch(18, 0));
    EXPECT_EQ("COM4  port 2E8  IRQ 7", s.row(8).substr(20, 21));
    EXPECT_EQ(LEFT_MARK, s.ch(18, 8));
    EXPECT_EQ(RIGHT_MARK, s.ch(42, 8));
    EXPECT_EQ(RULE, s.ch(18, 9));
}

}  // namespace
