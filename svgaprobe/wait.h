// Short waits timed by channel 2 of the programmable interval timer.
//
// Channel 2 runs free in mode 2 with its gate on and the speaker off; the
// wait latches and reads its count and adds up the counts that went by, so
// it is exact to the timer's 1.19 MHz clock on the hardware and in emulators.
#pragma once
#include <stdint.h>

enum : uint16_t {
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    PORT_SYSTEM_CONTROL = 0x61,  // bit 0: timer 2 gate, bit 1: speaker data
};

enum : uint8_t {
    PIT_SELECT_CHANNEL2 = 0x80,
    PIT_ACCESS_LOW_HIGH = 0x30,
    PIT_MODE_RATE = 0x04,        // mode 2: rate generator
    PIT_LATCH = 0x00,            // access bits 00: latch the count
    SYSTEM_TIMER2_GATE = 0x01,
    SYSTEM_SPEAKER_DATA = 0x02,
};

// Timer counts in one millisecond (1,193,182 Hz).
enum : uint32_t { PIT_COUNTS_PER_MS = 1193 };

// Wait `ms` milliseconds.
void wait_ms(uint16_t ms);
