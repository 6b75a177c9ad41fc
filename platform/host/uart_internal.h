// Pieces of the serial devices shared between their source files.
#pragma once
#include <stdint.h>

namespace sim {

constexpr uint64_t NO_EVENT = ~0ull;

uint64_t uart_next_event();           // the earliest time a UART has something to do
void uart_run_until(uint64_t time);   // complete every UART event due by then
void uart_peers_advance(uint64_t time);
void reset_timeline();
// True while the timeline catches up to the host clock (the terminal run),
// from `from` to `to`: a stretch in which the program itself does not run.
bool timeline_jump(uint64_t& from, uint64_t& to);
void reset_pic();
void reset_uarts();

}  // namespace sim
