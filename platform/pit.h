// The programmable interval timer (channel 0, the BIOS's tick, and channel
// 2) and the system control port 61h of a PC, with their bits. Shared by the programs' waits and the
// simulated timer.
#pragma once
#include <stdint.h>

enum : uint16_t {
    PIT_CHANNEL0 = 0x40,         // channels 0-2 at 40h-42h, the command register at 43h
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    PIT_PORTS = 4,
    PORT_SYSTEM_CONTROL = 0x61,  // bit 0: timer 2 gate, bit 1: speaker data
};

// The command byte: channel in bits 6-7, access in bits 4-5, mode in bits 1-3.
enum : uint8_t {
    PIT_SELECT_CHANNEL0 = 0x00,
    PIT_SELECT_CHANNEL2 = 0x80,
    PIT_READ_BACK_STATUS0 = 0xE2,  // 8254 read-back: latch channel 0's status byte only
    PIT_STATUS_SETTINGS = 0x3F,  // of the status byte: access, mode and BCD, as the command has them
    PIT_STATUS_MODE = 0x0E,
    PIT_ACCESS_LOW_HIGH = 0x30,
    PIT_MODE_RATE = 0x04,        // mode 2: rate generator
    PIT_MODE_SQUARE = 0x06,      // mode 3: square wave, the BIOS's setting of channel 0
    PIT_LATCH = 0x00,            // access bits 00: latch the count
    SYSTEM_TIMER2_GATE = 0x01,
    SYSTEM_SPEAKER_DATA = 0x02,
    SYSTEM_SPEAKER_BITS = SYSTEM_TIMER2_GATE | SYSTEM_SPEAKER_DATA,
};

// The timer's clock, and its counts in one millisecond.
enum : uint32_t {
    PIT_COUNTS_PER_SECOND = 1193182,
    PIT_COUNTS_PER_MS = 1193,
};
