// The millisecond wait on PIT channel 2.
#include "svgaprobe/wait.h"
#include "tests/svgaprobe/probe_fixture.h"

// Times wait_ms on the simulated timer for several lengths and starting values of the system
// control port, and checks the counts that passed, the port's value afterwards and the speaker.
TEST_F(ProbeTest, WaitRunsForItsTimerCountsWithTheSpeakerOff) {
    for (uint16_t ms : {1, 2, 10}) {
        for (uint8_t control : {0x00, 0x30, 0x03}) {
            start();
            port_out8(PORT_SYSTEM_CONTROL, control);
            uint64_t before = pit_sim::now();
            bool speaker = false;
            sim::on_interrupt_window = [&] { speaker = speaker || pit_sim::speaker_on(); };
            wait_ms(ms);
            sim::on_interrupt_window = nullptr;
            uint64_t waited = pit_sim::now() - before;
            // At 1193 counts a millisecond, 10 ms must take at least 11930 counts and at most
            // three simulated steps more.
            uint64_t counts = (uint64_t)ms * 1193;
            EXPECT_GE(waited, counts) << ms;
            EXPECT_LE(waited, counts + 3 * TEST_PIT_STEP) << ms;
            EXPECT_EQ(pit_sim::system_control(), control) << "port 61h given back as it was";
            if (control != 0x03) {
                EXPECT_FALSE(speaker) << "the speaker sounded";
            }
        }
    }
}
