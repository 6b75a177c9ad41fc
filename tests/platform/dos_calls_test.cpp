// DOS wrappers over the simulated PC.
#include <gtest/gtest.h>
#include <string.h>
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/host/sim.h"

namespace {

// The PSP the simulated DOS reports for the program.
uint16_t psp() {
    Regs r{};
    r.ah = 0x62;
    cpu_int(INT_DOS, r);
    return r.bx;
}

TEST(DosCalls, CommandTailIsCutToTheBuffer) {
    sim::reset();
    const char text[] = " /D D:\\";
    uint8_t* tail = sim::at(psp(), 0x80);
    tail[0] = (uint8_t)strlen(text);
    memcpy(tail + 1, text, strlen(text));
    tail[1 + strlen(text)] = '\r';

    char whole[128];
    EXPECT_EQ(strlen(text), dos_command_tail(whole, sizeof whole));
    EXPECT_STREQ(text, whole);

    char small[4];
    memset(small, 'X', sizeof small);
    EXPECT_EQ(3, dos_command_tail(small, sizeof small));
    EXPECT_STREQ(" /D", small);
}

}  // namespace
