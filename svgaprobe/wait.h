// Short waits timed by channel 2 of the programmable interval timer.
//
// Channel 2 runs free in mode 2 with its gate on and the speaker off; the
// wait latches and reads its count and adds up the counts that went by, so
// it is exact to the timer's 1.19 MHz clock on the hardware and in emulators.
#pragma once
#include <stdint.h>
#include "platform/pit.h"

// Wait `ms` milliseconds.
void wait_ms(uint16_t ms);
