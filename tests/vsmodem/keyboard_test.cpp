// Keys as KeyCode values, the non-consuming status check, and the guards.
#include "console/keyboard.h"
#include "platform/dos.h"
#include "tests/support/sim_test.h"

namespace {

class KeyboardTest : public SimTest {};

TEST_F(KeyboardTest, BiosKeystrokesBecomeKeyCodes) {
    // bios is the keystroke word with the scan code in the high byte and the character in the low
    // byte.
    struct Case { uint16_t bios; KeyCode key; };
    // A character other than 0 is the key code itself, whatever the scan code: 0x2E03 gives 3.
    // With character 0 the code is 256 plus the scan code: 0x2D00 gives 256 + 45 = 301, and 0x0000
    // gives 256.
    const Case cases[] = {
        {0x1E61, 'a'},       {0x1C0D, KEY_ENTER}, {0x011B, KEY_ESC},  {0x0E08, KEY_BACKSPACE},
        {0x0F09, KEY_TAB},   {0x3920, KEY_SPACE}, {0x2D00, 301},      {0x3B00, KEY_F1},
        {0x4400, KEY_F10},   {0x4800, KEY_UP},    {0x5300, KEY_DEL},  {0x00C8, 200},
        {0x0000, 256},       {0x2E03, 3},         {0x00FF, 255},
    };
    for (const Case& c : cases) sim::key_push(c.bios);
    for (const Case& c : cases) EXPECT_EQ(c.key, kbd_getkey()) << std::hex << c.bios;
}

TEST_F(KeyboardTest, HitLeavesTheKeyWaiting) {
    EXPECT_EQ(0, kbd_hit());
    sim::key_push(0x3B00);
    EXPECT_EQ(1, kbd_hit());
    EXPECT_EQ(1, kbd_hit());
    EXPECT_EQ(KEY_F1, kbd_getkey());
    EXPECT_EQ(0, kbd_hit());
}

TEST_F(KeyboardTest, GuardsHookAndRestoreBothVectors) {
    // 0x23 is the vector DOS calls for Ctrl-C, 0x24 the one for critical errors.
    FarAddr before23 = dos_get_vector(0x23), before24 = dos_get_vector(0x24);
    guards_install();
    EXPECT_NE(before23.seg, dos_get_vector(0x23).seg);
    EXPECT_NE(before24.seg, dos_get_vector(0x24).seg);
    // Interrupts must not stay disabled once the vectors are changed.
    EXPECT_TRUE(sim::interrupts_enabled);
    guards_remove();
    EXPECT_EQ(before23.off, dos_get_vector(0x23).off);
    EXPECT_EQ(before23.seg, dos_get_vector(0x23).seg);
    EXPECT_EQ(before24.off, dos_get_vector(0x24).off);
    EXPECT_EQ(before24.seg, dos_get_vector(0x24).seg);
}

TEST_F(KeyboardTest, CtrlCAndCtrlBreakDoNotEndTheProgramWhileGuarded) {
    // Without the guards DOS's own handler ends the program.
    sim::key_push(0x2E03);
    EXPECT_THROW(kbd_hit(), sim::ProgramExit);

    guards_install();
    sim::key_push(0x2E03);
    EXPECT_NO_THROW(kbd_hit());
    sim::key_push_ctrl_break();
    EXPECT_NO_THROW(kbd_hit());
    // 256 stands for the keystroke word 0. The Ctrl-C pushed earlier is no longer waiting, or 3
    // would come first.
    EXPECT_EQ(256, kbd_getkey()) << "the Ctrl-Break keystroke itself";
    guards_remove();
}

TEST_F(KeyboardTest, CriticalErrorFailsTheCallWithoutAPrompt) {
    SimTest::write_file("a.txt", "x");
    sim::critical_errors = true;
    EXPECT_EQ(-1, dos_open("a.txt", DOS_OPEN_READ)) << "unguarded: DOS asks, the answer fails it";
    EXPECT_EQ(1, sim::critical_error_prompts);
    guards_install();
    EXPECT_EQ(-1, dos_open("a.txt", DOS_OPEN_READ));
    // The counter is not reset between the calls, so 1 means that the second open added no prompt.
    EXPECT_EQ(1, sim::critical_error_prompts) << "guarded: no prompt";
    guards_remove();
}

}  // namespace
