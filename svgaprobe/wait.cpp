// Millisecond waits on PIT channel 2.
#include "svgaprobe/wait.h"
#include "platform/cpu.h"

namespace {

// A timer that stands still ends the wait after this many reads a
// millisecond; a running one ends it long before.
enum : uint32_t { WAIT_MAX_READS_PER_MS = 200000 };

uint16_t read_count() {
    port_out8(PIT_COMMAND, PIT_SELECT_CHANNEL2 | PIT_LATCH);
    uint8_t low = port_in8(PIT_CHANNEL2);
    uint8_t high = port_in8(PIT_CHANNEL2);
    return (uint16_t)(low | high << 8);
}

}  // namespace

void wait_ms(uint16_t ms) {
    uint8_t control = port_in8(PORT_SYSTEM_CONTROL);
    // Gate on, speaker off; then channel 2 free running from 65536.
    port_out8(PORT_SYSTEM_CONTROL, (uint8_t)((control & ~SYSTEM_SPEAKER_DATA) | SYSTEM_TIMER2_GATE));
    port_out8(PIT_COMMAND, PIT_SELECT_CHANNEL2 | PIT_ACCESS_LOW_HIGH | PIT_MODE_RATE);
    port_out8(PIT_CHANNEL2, 0);
    port_out8(PIT_CHANNEL2, 0);

    uint32_t target = (uint32_t)ms * PIT_COUNTS_PER_MS;
    uint32_t limit = (uint32_t)ms * WAIT_MAX_READS_PER_MS;
    uint32_t elapsed = 0;
    uint16_t last = read_count();
    for (uint32_t reads = 0; elapsed < target && reads < limit; ++reads) {
        uint16_t now = read_count();
        elapsed += (uint16_t)(last - now);  // the count runs down and wraps
        last = now;
    }
    port_out8(PORT_SYSTEM_CONTROL, control);
}
