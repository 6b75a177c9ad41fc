// A test tool: leaves COM1's UART the way another program may leave it, for
// the launcher run after it in the same DOSBox.
//
//   UARTLEFT FIFO   9600 bps, the 16550's FIFO on, "AT" CR to the modem and
//                   its reply left unread in the FIFO; status 0 when the
//                   FIFO answered and the reply came, else 1
//   UARTLEFT DLAB   9600 bps, then the divisor latch left selected; status 0
//
// It touches nothing else: no interrupt is enabled or hooked. Status 2 for
// a bad command line.
#include <string.h>
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/uart.h"

namespace {

enum : uint16_t { COM1_BASE = 0x3F8, DIVISOR_9600 = 12 };
enum : uint32_t {
    SEND_TICKS = 9,    // a character out at 9600 bps takes 1 ms
    REPLY_TICKS = 36,  // the modem's first reply byte: 2 s
    REST_TICKS = 9,    // the rest of the reply after it
};

uint32_t ticks() { return bda_dword(BDA_TICKS); }

void set_line() {
    port_out8(COM1_BASE + UART_IER, 0);
    port_out8(COM1_BASE + UART_LCR, UART_LCR_DLAB);
    port_out8(COM1_BASE + UART_DLL, (uint8_t)DIVISOR_9600);
    port_out8(COM1_BASE + UART_DLM, (uint8_t)(DIVISOR_9600 >> 8));
    port_out8(COM1_BASE + UART_LCR, 0x03);  // 8 data bits, 1 stop bit, no parity
    port_out8(COM1_BASE + UART_MCR, UART_MCR_DTR | UART_MCR_RTS);
}

// Wait until LSR shows any of `bits`, for `limit` ticks at most.
bool wait_lsr(uint8_t bits, uint32_t limit) {
    uint32_t start = ticks();
    while (!(port_in8(COM1_BASE + UART_LSR) & bits)) {
        if (ticks() - start > limit) return false;
    }
    return true;
}

int leave_fifo() {
    set_line();
    port_out8(COM1_BASE + UART_FCR, UART_FCR_ENABLE | UART_FCR_CLEAR_RX | UART_FCR_CLEAR_TX);
    bool fifo = (port_in8(COM1_BASE + UART_IIR) & UART_IIR_FIFO) == UART_IIR_FIFO;
    for (const char* p = "AT\r"; *p; ++p) {
        if (!wait_lsr(UART_LSR_THRE, SEND_TICKS)) break;
        port_out8(COM1_BASE + UART_THR, (uint8_t)*p);
    }
    bool reply = wait_lsr(UART_LSR_DR, REPLY_TICKS);
    uint32_t start = ticks();
    while (ticks() - start <= REST_TICKS) {
    }
    stdout_printf("UARTLEFT: FIFO %s, reply %s\n", fifo ? "on" : "missing", reply ? "left unread" : "missing");
    return fifo && reply ? 0 : 1;
}

int leave_dlab() {
    set_line();
    port_out8(COM1_BASE + UART_LCR, UART_LCR_DLAB | 0x03);
    stdout_printf("UARTLEFT: divisor latch left selected\n");
    return 0;
}

}  // namespace

int main() {
    char tail[128];
    dos_command_tail(tail, sizeof tail);
    const char* word = tail;
    while (*word == ' ') ++word;
    if (strncmp(word, "FIFO", 4) == 0) return leave_fifo();
    if (strncmp(word, "DLAB", 4) == 0) return leave_dlab();
    stdout_printf("usage: UARTLEFT FIFO|DLAB\n");
    return 2;
}
