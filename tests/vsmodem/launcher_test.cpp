// Start-up, the welcome screen, shutdown and the exit image, run through the
// launcher's own main on the simulated PC.
#include "console/keyboard.h"
#include "console/screen.h"
#include "launcher/app.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include <sys/stat.h>
#include "tests/support/sim_test.h"

// The __real_ prefix follows the GNU linker's --wrap convention, under which __real_main resolves
// to the program's own main while the test runner keeps the name main. It needs C linkage because
// the linker matches the plain, unmangled symbol.
extern "C" int __real_main();

namespace {

// Adds interrupt vector access to the simulated PC, so that a test can take a vector before a run
// and compare it during or after the run.
class LauncherTest : public SimTest {
protected:
    // Reads a real-mode vector table entry: four bytes for each interrupt, offset first, then
    // segment, both low byte first. For 0x23 the entry starts at 0x23 * 4 = 0x8C, so the offset is
    // at 0x8C-0x8D and the segment at 0x8E-0x8F.
    FarAddr vector(uint8_t v) {
        return FarAddr{uint16_t(sim::memory[v * 4] | sim::memory[v * 4 + 1] << 8),
                       uint16_t(sim::memory[v * 4 + 2] | sim::memory[v * 4 + 3] << 8)};
    }
    // Compares the two halves, not the address they add up to: 1000:0010 and 1001:0000 name the
    // same byte but count as different here. That suits a check that a vector was put back exactly
    // as found.
    static bool same(FarAddr a, FarAddr b) { return a.off == b.off && a.seg == b.seg; }
};

TEST_F(LauncherTest, WelcomeLayoutOn80x25) {
    keys({KEY_ESC});
    EXPECT_EQ(1, __real_main());
    // One key read gives one screenshot, taken while the program waits for that key. This has to
    // be an ASSERT, because screens[0] is used right after it.
    ASSERT_EQ(1u, screens.size());
    const ScreenShot& s = screens[0];
    EXPECT_EQ("VSMODEM version 1.05", s.row(0).substr(30, 20));
    EXPECT_EQ("Modem configuration program for Vector Siege", s.row(1).substr(18, 44));
    // In a text attribute the high digit is the background and the low digit the foreground: 0x70
    // is black on light grey, 0x1F bright white on blue.
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(0x70, s.attr(c, 0));
        EXPECT_EQ(0x70, s.attr(c, 24));
        EXPECT_EQ(0x1F, s.attr(c, 2));
    }
    EXPECT_EQ(0x70, s.attr(0, 23));
    // The box covers columns 8-72 and rows 6-18.
    EXPECT_EQ(0x1F, s.attr(7, 6));
    // The probes straddle the box's edges: columns 7 and 8 on the left, 72 and 73 on the right,
    // row 5 above the top and row 19 below the bottom. A box moved or resized by one cell fails at
    // least one of them.
    EXPECT_EQ(0x70, s.attr(8, 6));
    EXPECT_EQ(0x70, s.attr(72, 18));
    EXPECT_EQ(0x1F, s.attr(73, 18));
    EXPECT_EQ(0x1F, s.attr(40, 19));
    EXPECT_EQ(0x1F, s.attr(40, 5));
    struct Text { int column, row; const char* text; };
    const Text texts[] = {
        {29, 6, "- Welcome to VSMODEM -"},
        {11, 8, "VSMODEM is used to start a two-player game of Vector Siege"},
        {11, 9, "over a modem."},
        {11, 11, "Did you remember to set up Vector Siege first?"},
        {11, 13, "Before running VSMODEM, you should go to the Vector Siege"},
        {11, 14, "configuration screen and set the callsign in the GAMING"},
        {11, 15, "menu."},
        {22, 17, "Press ENTER to continue with VSMODEM"},
        {32, 18, "Press ESC to exit"},
    };
    // The blank required before each text pins its starting column; the substr comparison alone
    // would also accept the text as the tail of a longer one.
    for (const Text& t : texts) {
        EXPECT_EQ(t.text, s.row(t.row).substr(t.column, strlen(t.text))) << t.row;
        EXPECT_EQ(' ', s.ch(t.column - 1, t.row)) << t.row;
    }
    // Being outside in one direction is enough: column 0 on row 25 counts as parked.
    EXPECT_FALSE(s.cursor_column < 80 && s.cursor_row < 25) << "cursor parked off the screen";
}

// The exit image is painted after the last key is read, so no screenshot holds it. The checks
// below therefore read the simulated screen's live cells instead of screens.
TEST_F(LauncherTest, EscOnTheWelcomeScreenSavesAndPaintsTheExitImage) {
    keys({KEY_ESC});
    EXPECT_EQ(1, __real_main());
    EXPECT_EQ(484u, read_file("vsmodem.cfg").size());
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(' ', sim::cell_char(c, 0));
        EXPECT_EQ(0x07, sim::cell_attr(c, 0));
        EXPECT_EQ(' ', sim::cell_char(c, 24)) << "the bottom row is handed back blank";
        EXPECT_EQ(0x07, sim::cell_attr(c, 24));
    }
    // The box: its frame in light cyan on blue, its inside blue.
    struct Cell { int column, row; uint8_t ch, attr; };
    // The frame runs over columns 6-73 and rows 2-10. The last entries probe just inside two
    // opposite corners, (7,3) and (72,9), and then just outside the left, right and bottom edges.
    const Cell cells[] = {
        {6, 2, 0xC9, 0x1B}, {40, 2, 0xCD, 0x1B}, {73, 2, 0xBB, 0x1B}, {6, 5, 0xBA, 0x1B}, {73, 5, 0xBA, 0x1B},
        {6, 10, 0xC8, 0x1B}, {40, 10, 0xCD, 0x1B}, {73, 10, 0xBC, 0x1B}, {7, 3, ' ', 0x1F}, {72, 9, ' ', 0x1F},
        {5, 5, ' ', 0x07}, {74, 5, ' ', 0x07}, {40, 11, ' ', 0x07}, {79, 23, ' ', 0x07},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(c.ch, sim::cell_char(c.column, c.row)) << c.column << "," << c.row;
        EXPECT_EQ(c.attr, sim::cell_attr(c.column, c.row)) << c.column << "," << c.row;
    }
    struct Text { int column, row; uint8_t attr; const char* text; };
    const Text texts[] = {
        {29, 4, 0x1E, "V E C T O R   S I E G E"},
        {25, 5, 0x1F, "two-player games over the modem"},
        {9, 7, 0x1F, "Your settings and telephone directory are kept in VSMODEM.CFG."},
        {12, 8, 0x1F, "Thank you for flying with VSMODEM. See you in the arena!"},
        {8, 13, 0x0F, "Quick reference"},
        {8, 15, 0x0E, "VSMODEM"},
        {22, 15, 0x07, "starts a two-player game of Vector Siege over a modem"},
        {8, 16, 0x0E, "VSIEGE"},
        {22, 16, 0x07, "plays Vector Siege on this computer"},
        {8, 17, 0x0E, "VSMODEM.CFG"},
        {22, 17, 0x07, "the modem settings and the telephone directory"},
        {9, 21, 0x07, "Copyright (C) 1995 Siegeworks Interactive. All rights reserved."},
    };
    // The attribute is checked on the first and last character, so a colour run that starts late
    // or stops short is caught. The title at column 29 has 23 characters, so its last cell is 29 +
    // 23 - 1 = 51.
    for (const Text& t : texts) {
        EXPECT_EQ(t.text, sim::row_text(t.row).substr(t.column, strlen(t.text))) << t.row;
        EXPECT_EQ(t.attr, sim::cell_attr(t.column, t.row)) << t.row;
        EXPECT_EQ(t.attr, sim::cell_attr(t.column + (int)strlen(t.text) - 1, t.row)) << t.row;
    }
    EXPECT_EQ(0, sim::cursor_column());
    EXPECT_EQ(24, sim::cursor_row());
    // A screen that is already usable must not have its mode set again; compare the failing
    // start-up below, where one mode set is expected.
    EXPECT_EQ(0, sim::mode_sets);
}

TEST_F(LauncherTest, ExitStatusIsOneOnEveryPath) {
    struct Case { const char* what; uint8_t rows; std::vector<int16_t> keys; };
    // The nine-row case queues no keys, because start-up has to give up before the welcome screen
    // asks for one. Ten rows are accepted in the tests further down.
    const Case cases[] = {
        {"ESC on the welcome screen", 25, {KEY_ESC}},
        {"ENTER, then ESC on the form", 25, {KEY_ENTER, KEY_ESC}},
        {"Space, then ESC on the form", 25, {KEY_SPACE, KEY_ESC}},
        {"the screen cannot be used", 9, {}},
    };
    for (const Case& c : cases) {
        machine.rows = c.rows;
        boot();
        // Keys are queued one by one because the list is a vector; each call adds to the keys
        // already waiting.
        for (int16_t k : c.keys) keys({k});
        EXPECT_EQ(1, __real_main()) << c.what;
    }
}

TEST_F(LauncherTest, OtherKeysOnTheWelcomeScreenDoNothing) {
    keys({'a', KEY_F1, KEY_UP, KEY_F10, 3, KEY_TAB, KEY_ESC});
    EXPECT_EQ(1, __real_main());
    ASSERT_EQ(7u, screens.size());
    // Each screenshot shows the effect of the key before it, so the seventh, taken while waiting
    // for ESC, covers TAB.
    for (size_t i = 1; i < screens.size(); ++i) {
        EXPECT_EQ(screens[0].chars, screens[i].chars);
        EXPECT_EQ(screens[0].attrs, screens[i].attrs);
    }
    EXPECT_EQ(0, sim::bell_count);
}

TEST_F(LauncherTest, UnusableScreenLeavesVectorsAndConfigurationAlone) {
    machine.columns = 40;
    boot();
    write_file("vsmodem.cfg", "com_speed=2400\n");
    FarAddr v23 = vector(0x23), v24 = vector(0x24);
    // Calling app_init directly, not through main, lets the test look at the state that a failed
    // start-up leaves before any shutdown code runs.
    EXPECT_EQ(0, app_init());
    EXPECT_EQ("\r\nFailed initializing video display.\r\n\r\n", sim::stdout_text);
    EXPECT_TRUE(same(v23, vector(0x23)));
    EXPECT_TRUE(same(v24, vector(0x24)));
    EXPECT_STREQ("2400", setting_value(SETTING_COM_SPEED)) << "read before the screen was tried";
    EXPECT_EQ(1, sim::mode_sets) << "the mode found is set again";
    sim::keys_clear();
    EXPECT_EQ(1, __real_main());
    // A save would have replaced this single line with the full set of settings, so an unchanged
    // file shows that main skipped saving after the failed start-up.
    EXPECT_EQ("com_speed=2400\n", read_file("vsmodem.cfg")) << "not written back";
}

TEST_F(LauncherTest, GuardsAreInPlaceWhileTheWelcomeScreenWaits) {
    FarAddr v23 = vector(0x23), v24 = vector(0x24);
    // No key is queued, so the hook runs while the welcome screen waits, and it must push ESC
    // itself to let main finish. DOS uses vector 0x23 for Ctrl-C and 0x24 for critical errors.
    sim::on_key_wait = [&] {
        EXPECT_FALSE(same(v23, vector(0x23)));
        EXPECT_FALSE(same(v24, vector(0x24)));
        sim::key_push_code(KEY_ESC);
    };
    EXPECT_EQ(1, __real_main());
    EXPECT_TRUE(same(v23, vector(0x23)));
    EXPECT_TRUE(same(v24, vector(0x24)));
}

TEST_F(LauncherTest, StartupReadsTheConfigurationOverTheDefaults) {
    write_file("vsmodem.cfg", "com_speed=2400\nphone_name_1=Home\n");
    // The file does not mention the dial command, so the ATDT expected below can only come from
    // the defaults being restored before the file is read. Without this stale text, a start-up
    // that skipped the defaults could pass.
    strcpy(setting_value(SETTING_MODEM_DIAL), "left over");
    ASSERT_EQ(1, app_init());
    EXPECT_STREQ("2400", setting_value(SETTING_COM_SPEED));
    EXPECT_STREQ("ATDT", setting_value(SETTING_MODEM_DIAL));
    // Names in the file count from 1 and the array from 0, so phone_name_1 fills phone_entries[0].
    EXPECT_STREQ("Home", phone_entries[0].name);
    EXPECT_EQ(0x1F, sim::cell_attr(40, 12));
    // app_init was called without main, so nothing else here puts the interrupt vectors back.
    guards_remove();
}

TEST_F(LauncherTest, WriteProtectedDiskAtExitShowsNoPrompt) {
    keys({KEY_ESC});
    sim::on_key_wait = [] {
        sim::critical_errors = true;  // the disk goes away while the welcome screen is up
        sim::key_push_code(KEY_ESC);
    };
    EXPECT_EQ(1, __real_main());
    // The handler DOS supplies for critical errors would stop and ask the user what to do. The
    // save must therefore run while the launcher's own handler is still installed; restoring the
    // vectors first would bring the prompt back.
    EXPECT_EQ(0, sim::critical_error_prompts);
    EXPECT_FALSE(file_exists("vsmodem.cfg"));
    EXPECT_NE(std::string::npos, sim::row_text(4).find("V E C T O R   S I E G E")) << "the exit image all the same";
}

// Screens that scr_init accepts but the layout does not fit: everything is
// cut to the screen.
TEST_F(LauncherTest, SmallAndLargeScreensKeepToTheirCells) {
    struct Case { uint8_t columns, rows; };
    const Case cases[] = {{60, 10}, {64, 12}, {80, 43}, {132, 50}};
    for (const Case& c : cases) {
        machine.columns = c.columns;
        machine.rows = c.rows;
        boot();
        // ENTER moves on to the form and ESC leaves it, so both layouts are painted at every size,
        // which gives the two screenshots expected below.
        keys({KEY_ENTER, KEY_ESC});
        EXPECT_EQ(1, __real_main());
        ASSERT_EQ(2u, screens.size());
        if (c.columns >= 80 && c.rows >= 25) {
            EXPECT_EQ(' ', sim::cell_char(80, 5)) << "columns from 80 on stay blank";
            EXPECT_EQ(0x07, sim::cell_attr(c.columns - 1, 5));
        }
    }
}

// On screens smaller than the welcome box every text, the prompts that say
// what to do above all, is still whole on the screen, in the box's colours,
// in its order.
TEST_F(LauncherTest, WelcomeTextsStayWholeOnSmallScreens) {
    // The texts are listed from top to bottom, because the loop below requires each to be on a
    // lower row than the one before. The tightest fit is 60x10: nine texts on ten rows, the
    // longest 58 characters wide.
    const char* const texts[] = {
        "- Welcome to VSMODEM -", "VSMODEM is used to start a two-player game of Vector Siege", "over a modem.",
        "Did you remember to set up Vector Siege first?", "Before running VSMODEM, you should go to the Vector Siege",
        "configuration screen and set the callsign in the GAMING", "menu.", "Press ENTER to continue with VSMODEM",
        "Press ESC to exit"};
    struct Case { uint8_t columns, rows; };
    const Case cases[] = {{60, 10}, {60, 11}, {61, 12}, {64, 12}, {60, 13}, {64, 24}, {80, 10}};
    for (const Case& c : cases) {
        machine.columns = c.columns;
        machine.rows = c.rows;
        boot();
        keys({KEY_ESC});
        EXPECT_EQ(1, __real_main());
        ASSERT_EQ(1u, screens.size());
        const ScreenShot& s = screens[0];
        // Starting at -1 lets the first text be on row 0.
        int last_row = -1;
        for (const char* text : texts) {
            int found = -1;
            size_t column = std::string::npos;
            for (int r = 0; r < c.rows && found < 0; ++r)
                if ((column = s.row(r).find(text)) != std::string::npos) found = r;
            // Stops the test when a text is missing, since found would be -1 and column npos in
            // the attribute lookup below.
            ASSERT_GE(found, 0) << (int)c.columns << "x" << (int)c.rows << ": " << text;
            EXPECT_GT(found, last_row) << (int)c.columns << "x" << (int)c.rows << ": " << text;
            EXPECT_EQ(0x70, s.attr((int)column, found)) << (int)c.columns << "x" << (int)c.rows << ": " << text;
            last_row = found;
        }
    }
}

// The exit image tells where the settings are kept only when the save
// worked; otherwise its line says they could not be saved.
TEST_F(LauncherTest, ExitImageSaysWhetherTheSettingsWereSaved) {
    struct Case { const char* what; bool saved; };
    const Case cases[] = {{"the file written", true}, {"a read-only file", false}, {"a disk that loses writes", false}};
    for (const Case& c : cases) {
        boot();
        // Removes the file left by the previous case, so that it cannot pass for one saved in this
        // case.
        std::filesystem::remove("vsmodem.cfg");
        if (!strcmp(c.what, "a read-only file")) {
            write_file("vsmodem.cfg", "com_speed=2400\r\n");
            chmod("vsmodem.cfg", 0444);
        }
        // The lost write is not reported as an error, so the launcher has to notice it by some
        // means other than a failed call.
        if (!strcmp(c.what, "a disk that loses writes")) {
            sim::disk_space = 0;
            sim::disk_full_unreported = true;
        }
        keys({KEY_ESC});
        EXPECT_EQ(1, __real_main());
        // The constant counts rows within the image, which starts on screen row 1. The exit image
        // test above finds this line on row 7, so the constant is 6.
        std::string row = sim::row_text(1 + EXIT_IMAGE_SAVE_ROW);
        EXPECT_EQ(c.saved, row.find("Your settings and telephone directory are kept in VSMODEM.CFG.") != std::string::npos)
            << c.what;
        // Together with the check before it, this requires exactly one of the two sentences, so a
        // row showing both or neither fails.
        EXPECT_EQ(!c.saved, row.find("The settings of this run could not be saved in VSMODEM.CFG.") != std::string::npos)
            << c.what;
        EXPECT_NE(std::string::npos, sim::row_text(4).find("V E C T O R   S I E G E")) << c.what;
        chmod("vsmodem.cfg", 0644);
    }
}

}  // namespace
