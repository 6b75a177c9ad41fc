#include <gtest/gtest.h>
#include "platform/fmt.h"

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
