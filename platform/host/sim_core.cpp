// The simulated PC: memory, keyboard, clock, ports and interrupt delivery.
#include <string.h>
#include <algorithm>
#include <deque>
#include <map>
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/dos_services.h"
#include "platform/host/sim.h"
#include "platform/host/sim_internal.h"
#include "platform/host/uart.h"

namespace sim {

// The extra 64 KB means no segment and offset can index past the end: the highest pair, FFFF:FFFF,
// is linear 10FFEFh, below 110000h.
uint8_t memory[MEMORY_SIZE];
std::function<void()> on_key_wait;
std::function<void()> on_poll;
uint32_t ticks_per_read;
uint32_t us_per_tick_read;
std::vector<std::string> violations;
int bell_count;
std::function<void()> on_bell;
std::string stdout_text;
int mode_sets;
uint8_t border_colour;
std::function<bool(Regs&)> int10_extension;
bool interrupts_enabled = true;
bool bus_hold;
std::function<void()> on_interrupt_window;

namespace {

// Queued keys live here and not in the BIOS ring buffer, whose head and tail reset sets equal, so
// it reads as empty.
std::deque<uint16_t> typed;
MachineConfig config_of_reset;
bool monotonic_clock;
uint8_t bus_last_written = 0xFF;  // the value the bus keeps with bus_hold

// Ranges are searched in the order they were attached. Where two overlap, the earlier one answers,
// unless it lacks the callback for that direction.
struct PortRange {
    uint16_t first, count;
    PortDevice device;
};
std::vector<PortRange> port_ranges;

IsrBody isr_bodies[HOST_ISR_SLOTS];

// Stores the offset before the segment, low byte first, as the CPU expects: vector 21h fills bytes
// 84h to 87h.
void put_vector(uint8_t vector, uint16_t seg, uint16_t off) {
    memory[vector * 4 + 0] = off & 0xFF;
    memory[vector * 4 + 1] = off >> 8;
    memory[vector * 4 + 2] = seg & 0xFF;
    memory[vector * 4 + 3] = seg >> 8;
}

}  // namespace

const MachineConfig& machine_config() { return config_of_reset; }

void reset(const MachineConfig& config) {
    config_of_reset = config;
    // This must come before the vectors, the BIOS data and the text screen are written. It also
    // wipes any environment block left by set_environment.
    memset(memory, 0, sizeof memory);  // one call: a loop over the megabyte is slow under the sanitizers
    // Every vector starts at a default handler in ROM: offset = vector * 4.
    for (int v = 0; v < 256; ++v) put_vector((uint8_t)v, SEG_ROM, (uint16_t)(v * 4));
    uint8_t* bda = at(SEG_BDA, 0);
    uint8_t equipment = 0x21;  // a diskette drive, 80x25 colour
    if (config.monochrome) equipment = 0x31;
    bda[BDA_EQUIPMENT] = equipment;
    bda[BDA_KBD_HEAD] = BDA_KBD_BUFFER;
    bda[BDA_KBD_TAIL] = BDA_KBD_BUFFER;
    // A monochrome adapter gets mode 7 whatever video_mode the configuration asks for.
    bda[BDA_VIDEO_MODE] = config.monochrome ? 7 : config.video_mode;
    bda[BDA_CURSOR_SHAPE] = config.monochrome ? 0x0C : 0x07;  // an underline cursor
    bda[BDA_CURSOR_SHAPE + 1] = config.monochrome ? 0x0B : 0x06;
    set_text_geometry(config.columns, config.rows);
    typed.clear();
    on_key_wait = nullptr;
    on_poll = nullptr;
    ticks_per_read = 0;
    us_per_tick_read = 0;
    monotonic_clock = false;
    violations.clear();
    bell_count = 0;
    on_bell = nullptr;
    stdout_text.clear();
    mode_sets = 0;
    border_colour = 0;
    int10_extension = nullptr;
    interrupts_enabled = true;
    on_interrupt_window = nullptr;
    port_ranges.clear();
    bus_hold = false;
    bus_last_written = 0xFF;
    reset_serial_devices();
    for (auto& body : isr_bodies) body = nullptr;
    reset_dos();
    // A text screen as DOS leaves it: blanks in light grey on black.
    // The first cell is copied over the rest by doubling: a loop per cell is
    // slow under the fuzzers' coverage tracing.
    constexpr size_t TEXT_BYTES = 0x8000;
    uint8_t* text = at(text_segment(), 0);
    // One cell is two bytes, character then attribute. Each pass copies the filled part right
    // behind itself, so source and target never overlap: 2 bytes become 4, then 8, and the
    // fourteenth copy completes 8000h.
    text[0] = ' ';
    text[1] = 0x07;
    for (size_t done = 2; done < TEXT_BYTES; done *= 2) memcpy(text + done, text, std::min(done, TEXT_BYTES - done));
}

void set_text_geometry(uint8_t columns, uint8_t rows) {
    uint8_t* bda = at(SEG_BDA, 0);
    bda[BDA_COLUMNS] = columns;
    // The column count is a 16-bit word in the BIOS data area, so its high byte is cleared too.
    bda[BDA_COLUMNS + 1] = 0;
    bda[BDA_ROWS_MINUS_1] = (uint8_t)(rows - 1);
}

// ---- Keyboard -------------------------------------------------------------------

void key_push(uint16_t bios_key) { typed.push_back(bios_key); }

void key_push_code(int16_t key) {
    // An extended key carries its scan code above 256: 328 is 256 + 48h and is queued as 4800h.
    if (key >= 256) key_push((uint16_t)((key - 256) << 8));
    else key_push((uint16_t)(key & 0xFF));
}

// The two halves are independent: check_ctrl_c clears the pending break but leaves the 0000h
// keystroke queued, and keys_clear drops the keystroke but not the break.
void key_push_ctrl_break() {
    typed.push_back(0x0000);
    dos_break_pending() = true;
}

size_t keys_waiting() { return typed.size(); }
void keys_clear() { typed.clear(); }

// The key stays queued, and the poll hook runs only when the queue is empty. On false, key is left
// unset.
bool key_peek(uint16_t& key) {
    if (typed.empty()) {
        if (on_poll) on_poll();
    }
    if (typed.empty()) return false;
    key = typed.front();
    return true;
}

uint16_t key_wait() {
    if (typed.empty()) {
        // The hook gets one chance per wait, so it must queue a key before it returns.
        if (on_key_wait) on_key_wait();
        if (typed.empty()) throw OutOfKeys{};
    }
    uint16_t key = typed.front();
    typed.pop_front();
    return key;
}

// ---- Clock --------------------------------------------------------------------

// The count itself is moved by the timeline (platform/host/timeline.cpp), one
// tick every 65536 / 1193182 s, as the timer interrupt moves it.

uint32_t ticks() {
    const uint8_t* p = at(SEG_BDA, BDA_TICKS);
    // The top byte is widened to unsigned first, since shifting an int by 24 could reach its sign
    // bit.
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

void set_ticks(uint32_t value) {
    uint8_t* p = at(SEG_BDA, BDA_TICKS);
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}

void advance_ticks(uint32_t count) { timeline_to_tick(count); }

void use_monotonic_clock(uint64_t (*host_clock_us)()) {
    monotonic_clock = true;
    timeline_follow_host_clock(host_clock_us);
}

bool on_host_clock() { return monotonic_clock; }

void let_time_pass() {
    if (monotonic_clock) timeline_catch_up();
}

// Runs before the count is fetched, so that the program sees the time its own read has cost. On
// the host clock both per-read steps are ignored. The poll hook comes last and finds the clock
// already moved.
void clock_before_read() {
    if (monotonic_clock) {
        timeline_catch_up();
    } else {
        if (us_per_tick_read) advance_us(us_per_tick_read);
        if (ticks_per_read) advance_ticks(ticks_per_read);
    }
    if (on_poll) on_poll();
}

// ---- Ports ----------------------------------------------------------------------

void attach_ports(uint16_t first, uint16_t count, PortDevice device) {
    port_ranges.push_back(PortRange{first, count, std::move(device)});
}

uint8_t empty_bus_read() { return bus_hold ? bus_last_written : 0xFF; }

uint8_t port_read(uint16_t port) {
    for (auto& r : port_ranges)
        if (port >= r.first && port < r.first + r.count && r.device.in) return r.device.in(port);
    return empty_bus_read();
}

void port_write(uint16_t port, uint8_t value) {
    // Recorded even when a device claims the port, because the value was on the bus either way.
    // Reads leave it alone.
    bus_last_written = value;
    for (auto& r : port_ranges)
        if (port >= r.first && port < r.first + r.count && r.device.out) {
            r.device.out(port, value);
            return;
        }
}

// ---- Vectors and handlers ------------------------------------------------------

FarAddr host_isr_entry(uint8_t slot, IsrBody body) {
    // Slot 3 gets offset 30h, which invoke_handler divides by 16 to find the body again. Reusing a
    // slot replaces the body behind an unchanged address. The slot must be below HOST_ISR_SLOTS.
    isr_bodies[slot] = body;
    return FarAddr{(uint16_t)(slot * 16), SEG_HOST_ISR};
}

FarAddr foreign_handler_entry(IsrBody body) { return host_isr_entry(HOST_ISR_FOREIGN_SLOT, body); }

bool invoke_vector(uint8_t vector, IntFrame& frame) {
    uint16_t off = memory[vector * 4] | memory[vector * 4 + 1] << 8;
    uint16_t seg = memory[vector * 4 + 2] | memory[vector * 4 + 3] << 8;
    // Only the vector's own default matches here, such as F000:006C for vector 1Bh. Another
    // vector's default is caught in invoke_handler, with the same result.
    if (seg == SEG_ROM && off == vector * 4) return false;
    return invoke_handler(FarAddr{off, seg}, frame);
}

bool invoke_handler(FarAddr handler, IntFrame& frame) {
    uint16_t off = handler.off, seg = handler.seg;
    if (seg == SEG_HOST_ISR && off % 16 == 0 && off / 16 < HOST_ISR_SLOTS && isr_bodies[off / 16]) {
        bool was_enabled = interrupts_enabled;
        interrupts_enabled = false;  // the CPU clears IF on entry; IRET restores it
        isr_bodies[off / 16](frame);
        // Restoring the saved value, not simply true, keeps interrupts off for an outer handler
        // when calls nest.
        interrupts_enabled = was_enabled;
        return true;
    }
    if (seg == SEG_ROM && off % 4 == 0 && off < 256 * 4) return false;
    violations.push_back("an interrupt handler at unknown code " + std::to_string(seg) + ":" + std::to_string(off));
    return false;
}

// Goes straight to the built-in services without consulting the vector table, so a handler the
// program installed on one of these vectors is reached through invoke_vector, not from here.
void interrupt(uint8_t vector, Regs& r) {
    switch (vector) {
    case INT_VIDEO: bios_video(r); break;
    case INT_KEYBOARD: bios_keyboard(r); break;
    case INT_TIME_OF_DAY:
        if (r.ah == TIME_GET_TICKS) {
            clock_before_read();
            uint32_t t = ticks();
            // The count is split high word first: 12345h ticks give CX = 1 and DX = 2345h.
            r.cx = (uint16_t)(t >> 16);
            r.dx = (uint16_t)t;
            r.al = 0;
        }
        break;
    case INT_DOS: dos_service(r); break;
    default:
        violations.push_back("unsupported software interrupt " + std::to_string(vector));
        break;
    }
}

}  // namespace sim
