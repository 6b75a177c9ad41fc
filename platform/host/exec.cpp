// Running a child program on the simulated PC: the parameter block of
// function 4B00h and its command tail go into the transfer area, where the
// simulated DOS reads them as the real one would; the program itself is
// played by the exec hook (sim::on_exec). With sim::exec_image_lost, what
// the DOS build's resident part does when its image cannot come back
// (platform/dos/exec_call.asm) follows the child.
#include <string.h>
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/host/sim.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace {

constexpr uint16_t PARAMS_OFF = 0xF000;  // above the two buffers cpu_int_ptr places
constexpr uint16_t TAIL_OFF = 0xF100;

void poke16(uint16_t off, uint16_t value) {
    *sim::at(sim::SEG_TRANSFER, off) = (uint8_t)value;
    *sim::at(sim::SEG_TRANSFER, (uint16_t)(off + 1)) = (uint8_t)(value >> 8);
}

void wait_break() {
    uint16_t start = (uint16_t)bda_dword(BDA_TICKS);
    while ((uint16_t)((uint16_t)bda_dword(BDA_TICKS) - start) <= UART_BREAK_TICKS) {
    }
}

// The end of a program whose image did not come back, as dos_exec_lost says.
void end_with_image_lost() {
    const ExecLost& plan = dos_exec_lost;
    if (plan.uart_base) {
        uint16_t lcr = (uint16_t)(plan.uart_base + UART_LCR);
        port_out8(lcr, (uint8_t)(port_in8(lcr) | UART_LCR_BREAK));
        wait_break();
        port_out8(lcr, (uint8_t)(port_in8(lcr) & UART_LCR_FRAME));  // break off, and DLAB, so that IER is reached
        wait_break();
        port_out8((uint16_t)(plan.uart_base + UART_IER), 0);
        port_out8((uint16_t)(plan.uart_base + UART_MCR), 0);
    }
    for (const ExecLostVector& v : plan.vectors)
        if (v.number) dos_set_vector(v.number, v.address);
    port_out8(PIC1_DATA, plan.pic_mask);
    static const char text[] = "\r\nNot enough memory to return from the game\r\n";
    dos_write_stdout(text, sizeof text - 1);
    Regs r{};
    r.ah = DOS_FN_EXIT;
    r.al = plan.exit_status;
    cpu_int(INT_DOS, r);  // does not return
}

}  // namespace

ExecLost dos_exec_lost;

int32_t dos_exec(const char* path, const char* tail) {
    dos_tail_bytes(sim::at(sim::SEG_TRANSFER, TAIL_OFF), tail);
    poke16(PARAMS_OFF + 0, 0);  // environment: a copy of ours
    poke16(PARAMS_OFF + 2, TAIL_OFF);
    poke16(PARAMS_OFF + 4, sim::SEG_TRANSFER);
    Regs r{};
    r.ah = DOS_FN_EXEC;
    r.al = DOS_EXEC_LOAD_AND_RUN;
    r.es = sim::SEG_TRANSFER;
    r.bx = PARAMS_OFF;
    cpu_int_ptr(INT_DOS, r, NearBuffer{path, (uint16_t)(strlen(path) + 1), BUFFER_IN});
    if (r.flags & CPU_FLAG_CARRY) {
        dos_last_error = r.ax;
        return -1;
    }
    if (sim::exec_image_lost) end_with_image_lost();
    Regs code{};
    code.ah = DOS_FN_RETURN_CODE;
    cpu_int(INT_DOS, code);
    return code.ax;
}
