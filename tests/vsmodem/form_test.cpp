// The settings form on the simulated screen.
#include <string.h>
#include <string>
#include <vector>
#include "launcher/form.h"
#include "settings/settings.h"
#include "tests/vsmodem/widget_fixture.h"

namespace {

// Runs the settings form on scripted keys and checks the pictures taken as keys are read. Keys
// queued by earlier keys calls come before those given to run, which then calls form_run once, so
// the script must end with a key that closes the form. screens[k] therefore shows the state after
// k keys. Esc gives 0; F10, or Enter on the start row, gives 1. The settings table is shared by
// the tests, and start_screen is not relied on to restore its values.
constexpr uint8_t START_TEXT = 0x74;  // red on light grey
// Blank rows separate the groups, so table row 5, the time-out, is on screen row 9 and not 8.
const int SCREEN_ROWS[] = {3, 4, 5, 6, 7, 9, 11, 12, 13, 15, 17, 19};  // of table rows 0-11 on 80 x 25
// The first four bytes are the arrow glyphs of the PC character set: left, up, down, right.
const std::string HELP_LINE = "\x1B\x18\x19\x1A to move cursor - ENTER to edit field - F10 when done - F1 = help";

class FormTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The table outlives a test, so values written by one, such as a speed of 115200, would
        // otherwise reach the next.
        settings_defaults();
    }
    int16_t run(std::initializer_list<int16_t> codes) {
        keys(codes);
        return form_run();
    }
    // The table row with the markers on an 80 x 25 screen, or -1.
    static int marked_row(const ScreenShot& s) {
        int found = -1;
        for (int i = 0; i < 12; ++i) {
            // The left marker stands two columns before the value: 36 - 2 for ordinary rows, 20 -
            // 2 for the centred start row.
            int left = i == 11 ? 18 : 34;
            if (s.ch(left, SCREEN_ROWS[i]) == LEFT_MARK) {
                // A second marked row gives -2, so a result of 0 or more proves that exactly one
                // row is marked.
                if (found >= 0) return -2;
                found = i;
            }
        }
        return found;
    }
};

TEST_F(FormTest, LayoutOn80x25) {
    EXPECT_EQ(0, run({KEY_ESC}));
    ASSERT_EQ(1u, screens.size());
    const ScreenShot& s = screens[0];
    EXPECT_EQ("VSMODEM version 1.05", s.row(0).substr(30, 20));
    EXPECT_TRUE(area_is(s, 0, 23, 79, 24, GREY));
    // The start row is left out because it is centred and has its own colours; it is checked
    // further down.
    for (int i = 0; i < 11; ++i) {
        const SettingField& row = settings_table[i];
        int r = SCREEN_ROWS[i];
        // Labels are aligned on the right and end in column 32: the 30-character label of the
        // first row starts at 33 - 30 = 3.
        int label_start = 33 - (int)strlen(row.label);
        EXPECT_EQ(row.label, s.row(r).substr(label_start, strlen(row.label))) << i;
        EXPECT_TRUE(area_is(s, 0, r, 35, r, BLUE)) << i;
        EXPECT_TRUE(area_is(s, 36, r, 35 + row.width, r, GREY)) << i;
        EXPECT_TRUE(area_is(s, 36 + row.width, r, 79, r, BLUE)) << i;
        EXPECT_EQ(row.value, s.row(r).substr(36, strlen(row.value))) << i;
    }
    EXPECT_EQ(" Modem initialization command ", s.row(3).substr(3, 30));
    EXPECT_EQ(LEFT_MARK, s.ch(34, 3));
    EXPECT_EQ(RIGHT_MARK, s.ch(77, 3));
    EXPECT_EQ("** START A VECTOR SIEGE MODEM SESSION **", s.row(19).substr(20, 40));
    EXPECT_TRUE(area_is(s, 20, 19, 59, 19, START_TEXT));
    EXPECT_TRUE(area_is(s, 0, 19, 19, 19, BLUE));
    for (int r : {2, 8, 10, 14, 16, 18, 20, 22}) EXPECT_TRUE(area_is(s, 0, r, 79, r, BLUE)) << r;
    EXPECT_EQ(HELP_LINE, s.row(21).substr(6, 69));
    EXPECT_EQ(0, s.cursor_column);
    EXPECT_EQ(25, s.cursor_row);
}

TEST_F(FormTest, MarkersOfTheTimeOutAndTheStartRows) {
    run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC});
    // Five Downs lead to table row 5. Its field is 3 wide, columns 36 to 38, then one blue column,
    // then the marker at 36 + 3 + 1 = 40.
    const ScreenShot& timeout = screens[5];
    EXPECT_EQ(LEFT_MARK, timeout.ch(34, 9));
    EXPECT_EQ(RIGHT_MARK, timeout.ch(40, 9));
    EXPECT_TRUE(area_is(timeout, 36, 9, 38, 9, GREY));
    EXPECT_EQ(BLUE, timeout.attr(39, 9));
    start_screen();
    run({KEY_UP, KEY_ESC});
    // Up on the first row wraps to the start row, whose 40 characters fill columns 20 to 59, with
    // the right marker at 61.
    const ScreenShot& start = screens[1];
    EXPECT_EQ(LEFT_MARK, start.ch(18, 19));
    EXPECT_EQ(RIGHT_MARK, start.ch(61, 19));
    EXPECT_EQ(11, marked_row(start));
}

TEST_F(FormTest, KeysMoveTheMarkersAndOthersBeep) {
    struct Case { const char* what; std::vector<int16_t> keys; int marked; int beeps; };
    const Case cases[] = {
        {"Up on the first row marks the start row", {KEY_UP}, 11, 0},
        {"Down on the start row marks the first", {KEY_UP, KEY_DOWN}, 0, 0},
        {"Tab on the start row marks the first", {KEY_UP, KEY_TAB}, 0, 0},
        {"Down and Tab move on", {KEY_DOWN, KEY_TAB, KEY_DOWN}, 3, 0},
        {"keys without a meaning", {KEY_LEFT, KEY_RIGHT, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_END, KEY_SPACE,
                                    'a', 'Z', 0x10F /* Shift+Tab */, KEY_DEL, KEY_F2}, 0, 12},
    };
    for (const Case& c : cases) {
        start_screen();
        // The keys are queued one by one because the list is a vector, and run then adds the
        // closing Esc behind them.
        for (int16_t k : c.keys) keys({k});
        EXPECT_EQ(0, run({KEY_ESC})) << c.what;
        EXPECT_EQ(c.marked, marked_row(screens.back())) << c.what;
        // The last case has 12 keys without a meaning, so one beep for each and a marker that
        // stays on row 0.
        EXPECT_EQ(c.beeps, sim::bell_count) << c.what;
        // Looking at the intermediate pictures too catches an old marker not erased when the next
        // row is marked, which the final picture might hide.
        for (const ScreenShot& s : screens) EXPECT_GE(marked_row(s), 0) << c.what << ": one pair of markers";
    }
}

TEST_F(FormTest, F10StartsASessionFromAnyRow) {
    for (int row = 0; row < 12; ++row) {
        start_screen();
        for (int k = 0; k < row; ++k) keys({KEY_DOWN});
        EXPECT_EQ(1, run({KEY_F10})) << row;
    }
}

TEST_F(FormTest, EnterOnTheStartRowStartsASessionAfterOneRepaint) {
    EXPECT_EQ(1, run({KEY_UP, KEY_ENTER}));
    EXPECT_EQ(2u, screens.size()) << "no key read after Enter";
    EXPECT_EQ(1, form_start_requested);
    // Enter ends the form without another key read, so the repaint after it is in no recorded
    // picture and has to be taken from the screen directly.
    EXPECT_EQ(11, marked_row(ScreenShot::take()));
    EXPECT_STREQ("** START A VECTOR SIEGE MODEM SESSION **", setting_value(SETTING_START));
    // Back from the session the form starts again on the first row.
    EXPECT_EQ(0, run({KEY_ESC}));
    // The second call must clear the request left by the first, or the form would end at once with
    // a new session.
    EXPECT_EQ(0, form_start_requested);
    EXPECT_EQ(0, marked_row(screens.back()));
}

TEST_F(FormTest, EnterRunsTheRowsHandlerAndRepaints) {
    // The dial command through the line editor, the speed through its list.
    EXPECT_EQ(0, run({KEY_DOWN, KEY_ENTER, KEY_DEL, KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
                      KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_ESC}));
    EXPECT_STREQ("TDT", setting_value(SETTING_MODEM_DIAL));
    EXPECT_STREQ("19200", setting_value(SETTING_COM_SPEED));
    // Pictures 2 and 3 belong to the line editor, which reads Del and Enter; number 4 is the form
    // again, waiting for the next Down. Six Downs then lead from row 1 to row 7, the speed.
    const ScreenShot& after_edit = screens[4];
    // The blank after TDT shows that no character of a longer old value is left behind.
    EXPECT_EQ("TDT ", after_edit.row(4).substr(36, 4));
    EXPECT_TRUE(area_is(after_edit, 0, 10, 14, 15, BLUE)) << "the box is painted over";
    EXPECT_EQ(1, marked_row(after_edit));
    const ScreenShot& last = screens.back();
    EXPECT_EQ("19200", last.row(12).substr(36, 5));
    EXPECT_EQ(7, marked_row(last));
    EXPECT_EQ(HELP_LINE, last.row(21).substr(6, 69));
}

TEST_F(FormTest, F1OpensHelpAndTheFormIsPaintedAgain) {
    // No help file: the help subsystem's error box, closed with Enter.
    EXPECT_EQ(0, run({KEY_DOWN, KEY_DOWN, KEY_F1, KEY_ENTER, KEY_ESC}));
    ASSERT_EQ(5u, screens.size());
    // Pictures 0 to 2 are the form, 3 is the error box waiting for its Enter, and 4 is the form
    // afterwards.
    EXPECT_NE(std::string::npos, screens[3].row(12).find("Failed opening file:  vsmodem.hlp"));
    const ScreenShot& s = screens[4];
    EXPECT_EQ(2, marked_row(s));
    EXPECT_TRUE(area_is(s, 0, 10, 2, 14, BLUE));
    EXPECT_EQ("VSMODEM version 1.05", s.row(0).substr(30, 20));
    EXPECT_EQ(HELP_LINE, s.row(21).substr(6, 69));
    // The text of the whole screen must match the picture from before F1, so nothing of the help
    // screen or its box remains.
    EXPECT_EQ(screens[2].chars, s.chars);
}

TEST_F(FormTest, ValuesLongerThanTheirFieldPutTheMarkerAfterThem) {
    // Written straight into the table, so the line editor and the speed list play no part in these
    // lengths.
    strcpy(setting_value(SETTING_COM_SPEED), "115200");
    strcpy(setting_value(SETTING_PHONE_NUMBER), "01234567890123456789 [NNNNNNNNNNNNNNNNNNNN]");
    std::vector<int16_t> to_phone(10, KEY_DOWN);
    for (int16_t k : {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}) keys({k});
    keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC});
    // The keys are already queued, so an empty list just starts the form. Seven Downs reach the
    // speed and three more the telephone number.
    run({});
    const ScreenShot& speed = screens[7];
    EXPECT_EQ("115200", speed.row(12).substr(36, 6));
    EXPECT_EQ(GREY, speed.attr(41, 12)) << "the text runs on in the field's colours";
    EXPECT_EQ(RIGHT_MARK, speed.ch(42, 12));
    const ScreenShot& phone = screens[10];
    EXPECT_EQ("01234567890123456789 [NNNNNNNNNNNNNNNNNNNN]", phone.row(17).substr(36, 43));
    // The 43 characters fill columns 36 to 78, which leaves the last column, 79, for the marker.
    EXPECT_EQ(RIGHT_MARK, phone.ch(79, 17));
    EXPECT_EQ(LEFT_MARK, phone.ch(34, 17));
}

// Every row can be reached and edited on screens smaller or larger than
// the layout: the current row and its markers are always on the screen.
TEST_F(FormTest, EveryRowIsShownWithItsMarkersOnAnyScreen) {
    struct Case { uint8_t columns, rows; };
    const Case cases[] = {{60, 10}, {60, 25}, {80, 10}, {80, 16}, {80, 24}, {132, 50}};
    for (const Case& c : cases) {
        start_screen(c.columns, c.rows);
        // SetUp ran once for the test, so each screen size has to restore the values itself.
        settings_defaults();
        strcpy(setting_value(SETTING_PHONE_NUMBER), "01234567890123456789 [NNNNNNNNNNNNNNNNNNNN]");
        std::vector<int16_t> down(12, KEY_DOWN);
        for (int16_t k : down) keys({k});
        // Twelve Downs pass all rows and wrap to row 0. Two Ups then go over the start row to the
        // telephone number, row 10, where Enter opens the directory.
        EXPECT_EQ(0, run({KEY_UP, KEY_UP, KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC}));
        for (size_t k = 0; k <= 12; ++k) {
            const ScreenShot& s = screens[k];
            // The table is read after the run but compared with earlier pictures, so the scripted
            // keys must leave the start of each value unchanged.
            const SettingField& row = settings_table[k % 12];
            bool start = k % 12 == 11;
            int value_column = start ? c.columns / 2 - 20 : 36;
            int r = -1;
            // Rows 2 to rows - 5 lie between the title and the help line. With 10 rows that is
            // only 2 to 5, too few for twelve settings, so the marked row has to be searched for.
            for (int y = 2; y <= c.rows - 5 && r < 0; ++y)
                if (s.ch(value_column - 2, y) == LEFT_MARK) r = y;
            ASSERT_GE(r, 0) << (int)c.columns << "x" << (int)c.rows << " row " << k;
            // At most ten characters are compared, since a long value is cut on a narrow screen:
            // at 60 columns only 24 remain from column 36.
            EXPECT_EQ(std::string(row.value).substr(0, 10), s.row(r).substr(value_column, 10).substr(0, strlen(row.value) < 10 ? strlen(row.value) : 10));
            EXPECT_NE(std::string::npos, s.row(r).find((char)RIGHT_MARK, (size_t)value_column)) << k;
            if (!start) {
                EXPECT_NE(std::string::npos, s.row(r).find(row.label)) << "the label is whole";
            }
        }
        // The directory opened from its row, and the form painted again
        // whole afterwards.
        const ScreenShot& back = screens.back();
        EXPECT_NE(std::string::npos, back.row(0).find("VSMODEM version 1.05"));
        EXPECT_NE(std::string::npos, back.row(c.rows - 4).find("\x1B\x18\x19\x1A"));
        EXPECT_EQ(GREY, back.attr(0, c.rows - 1));
    }
}

}  // namespace
