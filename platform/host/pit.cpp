// The PIT channel 2 model of the simulated PC.
#include "platform/host/pit.h"
#include <time.h>
#include "platform/host/sim.h"
#include "platform/pit.h"

namespace pit_sim {

namespace {

uint32_t step;           // counts per latch; 0: host clock
uint64_t stepped_time;
double origin;
uint8_t control;         // port 61h
uint32_t reload;         // 1..65536
uint64_t started;        // time the count was loaded or the gate opened
bool loaded;
uint8_t access;          // 1 low, 2 high, 3 low then high
bool write_high;         // next write of a low/high pair is the high byte
uint16_t pending_low;
bool latched;
uint16_t latch_value;
bool read_high;          // next read returns the high byte

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

bool gate() { return control & SYSTEM_TIMER2_GATE; }

uint16_t current_count() {
    if (!loaded) return 0;
    if (!gate()) return (uint16_t)reload;
    uint64_t elapsed = now() - started;
    return (uint16_t)(reload - elapsed % reload);
}

void load(uint32_t value) {
    reload = value ? value : 65536;
    started = now();
    loaded = true;
}

uint8_t read_port(uint16_t port) {
    if (port == PORT_SYSTEM_CONTROL) return control;
    if (port != PIT_CHANNEL2) return 0xFF;
    uint16_t value = latched ? latch_value : current_count();
    uint8_t byte;
    if (access == 2 || (access == 3 && read_high)) byte = (uint8_t)(value >> 8);
    else byte = (uint8_t)value;
    if (access == 3) read_high = !read_high;
    if (latched && (access != 3 || !read_high)) latched = false;  // the latch is read out
    return byte;
}

void write_port(uint16_t port, uint8_t value) {
    if (port == PORT_SYSTEM_CONTROL) {
        bool rising = !gate() && (value & SYSTEM_TIMER2_GATE);
        control = value;
        if (rising && loaded) started = now();  // the gate restarts the count
        return;
    }
    if (port == PIT_COMMAND) {
        if ((value >> 6) != 2) return;  // channels 0 and 1 are the BIOS's
        if (step) stepped_time += step;
        if (((value >> 4) & 3) == 0) {
            if (!latched) {
                latched = true;
                latch_value = current_count();
                read_high = false;
            }
            return;
        }
        access = (value >> 4) & 3;
        write_high = false;
        read_high = false;
        latched = false;
        return;
    }
    if (port != PIT_CHANNEL2) return;
    if (access == 1) load(value);
    else if (access == 2) load((uint32_t)value << 8);
    else if (!write_high) {
        pending_low = value;
        write_high = true;
    } else {
        write_high = false;
        load(pending_low | (uint32_t)value << 8);
    }
}

}  // namespace

void install(uint32_t counts_per_latch) {
    step = counts_per_latch;
    stepped_time = 0;
    origin = seconds();
    control = 0;
    reload = 65536;
    started = 0;
    loaded = false;
    access = 3;
    write_high = read_high = latched = false;
    sim::attach_ports(PIT_CHANNEL0, PIT_PORTS, sim::PortDevice{read_port, write_port});
    sim::attach_ports(PORT_SYSTEM_CONTROL, 1, sim::PortDevice{read_port, write_port});
}

uint64_t now() {
    if (step) return stepped_time;
    return (uint64_t)((seconds() - origin) * COUNTS_PER_SECOND);
}

bool speaker_on() {
    constexpr uint8_t SOUNDING = SYSTEM_TIMER2_GATE | SYSTEM_SPEAKER_DATA;
    return (control & SOUNDING) == SOUNDING;
}
uint8_t system_control() { return control; }

}  // namespace pit_sim
