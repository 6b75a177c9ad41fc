// Channel 2 of the programmable interval timer and the system control port
// 61h, for the simulated PC.
//
// Channel 2 counts down at 1,193,182 Hz while its gate (port 61h bit 0) is
// on, in mode 2 (rate generator) or mode 3, reloading from the count last
// written; the count can be latched (command 80h) and read low byte first.
// The clock is either stepped by the program's own latches (tests: each
// latch moves it on a fixed number of counts, so waits end at once and
// repeat exactly) or follows the host's monotonic clock (the terminal run).
// install() after sim::reset().
#pragma once
#include <stdint.h>
#include "platform/pit.h"

namespace pit_sim {

constexpr uint32_t COUNTS_PER_SECOND = PIT_COUNTS_PER_SECOND;

// counts_per_latch: clock steps per latch command; 0: the host clock.
void install(uint32_t counts_per_latch);

// Timer counts since install().
uint64_t now();

// The speaker sounds: gate and speaker data (port 61h bits 0 and 1) both on.
bool speaker_on();
uint8_t system_control();  // the last value written to port 61h

}  // namespace pit_sim
