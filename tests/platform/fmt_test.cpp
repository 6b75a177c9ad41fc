#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "platform/bios_services.h"
#include "platform/cpu.h"
#include "platform/fmt.h"
#include "platform/host/sim.h"

TEST(Format, ConversionsWidthsAndFlags) {
    struct Case { const char* expected; std::string got; };
    char b[64];
    auto f = [&](auto... a) { str_format(b, sizeof b, a...); return std::string(b); };
    Case cases[] = {
        {"Function  1h failed!!", f("Function %2Xh failed!!", 1)},
        {"3F8,4", f("%03X,%d", 0x3F8, 4)},
        {"003,0", f("%03X,%d", 3, 0)},
        {"FF80h", f("%04Xh", 0xFF80)},
        {"-128", f("%d", -128)},
        {"Line:  0", f("Line:  %d", 0)},
        {"COM1 speed=115200", f("COM%d speed=%ld", 1, 115200L)},
        {"[ab  ]", f("[%-4x]", 0xab)},
        {"[   -5]", f("[%5d]", -5)},
        {"[-0005]", f("[%05d]", -5)},
        {"phone_name_8=x\r\n", f("phone_name_%d=%s\r\n", 8, "x")},
        {"100%", f("100%%")},
        {"c=A", f("c=%c", 'A')},
    };
    for (auto& c : cases) EXPECT_EQ(c.expected, c.got);
}

TEST(Format, NeverRunsPastTheBuffer) {
    char b[8];
    memset(b, 'X', sizeof b);
    int16_t n = str_format(b, 5, "%s", "abcdefgh");
    EXPECT_EQ(8, n);
    EXPECT_STREQ("abcd", b);
    EXPECT_EQ('X', b[5]);
}

// Standard output ends every line with CR LF, whatever it is given, and the
// bytes that reach DOS are exactly the translated text.
TEST(StandardOutput, EveryLineFeedGoesOutAfterACarriageReturn) {
    std::string long_text;
    for (int k = 0; k < 90; ++k) long_text += "ab\n";  // 270 bytes, across the translation pieces
    std::string long_expected;
    for (int k = 0; k < 90; ++k) long_expected += "ab\r\n";
    struct Case { std::string text, expected; };
    Case cases[] = {
        {"", ""},
        {"no line end", "no line end"},
        {"\nPress a key to continue\n", "\r\nPress a key to continue\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"already\r\n", "already\r\r\n"},  // as a text stream does: the CR is not looked at
        {"lone\rcarriage", "lone\rcarriage"},
        {long_text, long_expected},
    };
    for (auto& c : cases) {
        sim::reset();
        stdout_write(c.text.data(), (uint16_t)c.text.size());
        EXPECT_EQ(c.expected, sim::stdout_text) << c.text;
        sim::reset();
        stdout_puts(c.text.c_str());
        EXPECT_EQ(c.expected, sim::stdout_text) << c.text;
    }
    sim::reset();
    stdout_printf("%s:%d\n", "Total Memory", 2048);
    EXPECT_EQ("Total Memory:2048\r\n", sim::stdout_text);
}

// On the console a line that follows a line end starts at column 0, wherever
// the cursor stood: the simulated BIOS teletype, like the real one, moves
// down on LF without going back to column 0.
TEST(StandardOutput, NextLineStartsAtColumnZeroOnTheConsole) {
    sim::reset();
    Regs r{};
    r.ah = VIDEO_SET_CURSOR;  // column 37, row 5
    r.dh = 5;
    r.dl = 37;
    cpu_int(INT_VIDEO, r);
    stdout_puts("\nPress a key to continue\n");
    EXPECT_EQ(0, sim::cursor_column());
    EXPECT_EQ(7, sim::cursor_row());
    std::string row6;
    for (int c = 0; c < 23; ++c) row6 += (char)sim::cell_char(c, 6);
    EXPECT_EQ("Press a key to continue", row6);
}
