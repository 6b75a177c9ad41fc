// Running a child program on the simulated PC: the parameter block of
// function 4B00h and its command tail go into the transfer area, where the
// simulated DOS reads them as the real one would; the program itself is
// played by the exec hook (sim::on_exec). Around it, what the DOS build
// does (platform/exec_return.h): the machine quieted at the return, then the
// vectors and the 8259's mask put back. With sim::exec_copy_damaged, what
// its resident part does when the copy of the image is lost follows the
// child; with sim::exec_image_lost (the image came back into another block,
// as the child stayed resident right above ours), the whole way back runs
// first and the program then ends the same way. The
// simulated DOS keeps no memory chain: its check is left to the DOS build
// (and to the tests of exec_memory_check over a chain in simulated memory).
#include <string.h>
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/exec_return.h"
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

enum : uint8_t { PIC_ALL_MASKED = 0xFF };

void wait_break() {
    uint16_t start = (uint16_t)bda_dword(BDA_TICKS);
    while ((uint16_t)((uint16_t)bda_dword(BDA_TICKS) - start) <= UART_BREAK_TICKS) {
    }
}

// What the DOS build's resident part does first at the child's return:
// every IRQ masked, and the UART's interrupts off at the port (IER 0, which
// holds its IRQ line low with OUT2 left on; DTR and RTS as they were).
void quiet_machine(uint16_t uart_base) {
    cpu_cli();
    port_out8(PIC1_DATA, PIC_ALL_MASKED);
    if (uart_base) {
        uint16_t lcr = (uint16_t)(uart_base + UART_LCR);
        port_out8(lcr, (uint8_t)(port_in8(lcr) & ~UART_LCR_DLAB));  // so that IER is reached
        port_out8((uint16_t)(uart_base + UART_IER), 0);
    }
    cpu_sti();
}

}  // namespace

void exec_end_lost(ExecLostReason reason) {
    const ExecLost& plan = dos_exec_lost;
    port_out8(PIC1_DATA, plan.pic_mask);  // first: the break is timed in ticks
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
    const char* text = exec_lost_message(reason);
    dos_write_stdout(text, (uint16_t)(strlen(text) - 1));  // without its '$'
    Regs r{};
    r.ah = DOS_FN_EXIT;
    r.al = plan.exit_status;
    cpu_int(INT_DOS, r);  // does not return
    throw sim::ProgramExit{plan.exit_status, "exit"};
}

ExecLost dos_exec_lost;

// What the DOS build's resident part prints (platform/dos/exec_call.asm).
extern "C" const char exec_lost_image_text[] = "\r\nNot enough memory to return from the game\r\n$";
extern "C" const char exec_lost_copy_text[] =
    "\r\nThe game damaged the copy of VSMODEM kept in extended memory\r\n$";

int32_t dos_exec(const char* path, const char* tail) {
    ExecMachine before;
    exec_machine_save(before, cpu_data_segment());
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
    quiet_machine(dos_exec_lost.uart_base);
    bool failed = r.flags & CPU_FLAG_CARRY;
    if (!failed && sim::exec_copy_damaged) exec_end_lost(EXEC_LOST_COPY);
    uint16_t status = failed ? 0 : exec_return_code(before);
    exec_machine_put_back(before, status);
    if (!failed && sim::exec_image_lost) exec_end_lost(EXEC_LOST_IMAGE);
    if (failed) {
        dos_last_error = r.ax;
        return -1;
    }
    return status;
}
