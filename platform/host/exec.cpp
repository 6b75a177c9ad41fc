// Running a child program on the simulated PC: the parameter block of
// function 4B00h and its command tail go into the transfer area, where the
// simulated DOS reads them as the real one would; the program itself is
// played by the exec hook (sim::on_exec).
#include <string.h>
#include "platform/dos.h"
#include "platform/host/sim.h"

namespace {

constexpr uint16_t PARAMS_OFF = 0xF000;  // above the two buffers cpu_int_ptr places
constexpr uint16_t TAIL_OFF = 0xF100;

void poke16(uint16_t off, uint16_t value) {
    *sim::at(sim::SEG_TRANSFER, off) = (uint8_t)value;
    *sim::at(sim::SEG_TRANSFER, (uint16_t)(off + 1)) = (uint8_t)(value >> 8);
}

}  // namespace

int32_t dos_exec(const char* path, const char* tail) {
    dos_tail_bytes(sim::at(sim::SEG_TRANSFER, TAIL_OFF), tail);
    poke16(PARAMS_OFF + 0, 0);  // environment: a copy of ours
    poke16(PARAMS_OFF + 2, TAIL_OFF);
    poke16(PARAMS_OFF + 4, sim::SEG_TRANSFER);
    Regs r{};
    r.ax = 0x4B00;
    r.es = sim::SEG_TRANSFER;
    r.bx = PARAMS_OFF;
    cpu_int_ptr(INT_DOS, r, NearBuffer{path, (uint16_t)(strlen(path) + 1), BUFFER_IN});
    if (r.flags & CPU_FLAG_CARRY) {
        dos_last_error = r.ax;
        return -1;
    }
    Regs code{};
    code.ah = 0x4D;
    cpu_int(INT_DOS, code);
    return code.ax;
}
