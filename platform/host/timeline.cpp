// The simulated timeline: microseconds since the machine's reset, the BIOS
// tick count that follows it, and the order in which devices act and
// interrupts are delivered while it moves.
#include <time.h>
#include "platform/bda.h"
#include "platform/host/sim_internal.h"
#include "platform/host/uart.h"
#include "platform/host/uart_internal.h"

namespace sim {

namespace {

uint64_t now;          // microseconds since the reset
uint64_t ticks_done;   // BIOS ticks since the reset
int depth;             // advances in progress (a handler's port access nests one)
bool host_clock;       // the terminal run: time is the host's
uint64_t (*host_clock_source)();  // microseconds; nullptr: the monotonic clock
uint64_t host_origin;  // host microseconds at the switch ...
uint64_t host_base;    // ... and the timeline then
bool jumping;          // a catch-up to the host clock is in progress ...
uint64_t jump_from, jump_to;  // ... from this time to that

// When BIOS tick k (from the reset) happens: every 65536 counts of the
// 1,193,182 Hz timer.
uint64_t tick_time(uint64_t k) { return k * 65536ull * 1000000ull / 1193182ull; }

uint64_t host_us() {
    if (host_clock_source) return host_clock_source();
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000ull + (uint64_t)t.tv_nsec / 1000u;
}

// The timer interrupt's work on the BIOS data area.
void bios_tick() {
    uint8_t* p = at(SEG_BDA, BDA_TICKS);
    uint32_t count = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    if (++count >= TICKS_PER_DAY) {
        count = 0;
        *at(SEG_BDA, BDA_MIDNIGHT) = 1;
    }
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(count >> (8 * i));
}

void advance_to(uint64_t target) {
    ++depth;
    for (;;) {
        uint64_t next = target;
        uint64_t tick_at = tick_time(ticks_done + 1);
        if (tick_at < next) next = tick_at;
        uint64_t device_at = uart_next_event();
        if (device_at < next) next = device_at;
        if (next > now) now = next;
        uart_run_until(now);
        while (tick_time(ticks_done + 1) <= now) {
            ++ticks_done;
            bios_tick();
        }
        uart_peers_advance(now);
        if (depth == 1 && interrupts_enabled) pic_deliver();
        if (now >= target) break;
    }
    --depth;
}

}  // namespace

uint64_t now_us() { return now; }

void advance_us(uint64_t us) { advance_to(now + us); }

void timeline_to_tick(uint32_t ticks_from_now) { advance_to(tick_time(ticks_done + ticks_from_now)); }

void timeline_follow_host_clock(uint64_t (*host_clock_us)()) {
    host_clock = true;
    host_clock_source = host_clock_us;
    host_origin = host_us();
    host_base = now;
}

// A handler runs at the time of the event that raised it, which in a
// catch-up lies behind the host clock: a catch-up from inside it would jump
// past the events still due, with no interrupt taken between them. So the
// timeline catches up only outside its own advance (a handler the timeline
// delivered, a peer it called).
void timeline_catch_up() {
    if (!host_clock || depth > 0) return;
    uint64_t target = host_base + (host_us() - host_origin);
    if (target <= now) return;
    jumping = true;
    jump_from = now;
    jump_to = target;
    advance_to(target);
    jumping = false;
}

bool timeline_jump(uint64_t& from, uint64_t& to) {
    from = jump_from;
    to = jump_to;
    return jumping;
}

// On the host's clock a port access catches up only where the program can
// take an interrupt, so that the catch-up delivers one after each event as
// the chip raises it. With interrupts off, or in a handler, the access costs
// its bus cycle as on the simulated clock: the program's own work there
// takes microseconds, not the time the front end spent elsewhere.
void serial_io_time() {
    if (host_clock && interrupts_enabled && depth == 0) timeline_catch_up();
    else advance_to(now + PORT_ACCESS_US);
}

void reset_timeline() {
    now = 0;
    ticks_done = 0;
    depth = 0;
    host_clock = false;
    host_clock_source = nullptr;
    jumping = false;
}

}  // namespace sim
