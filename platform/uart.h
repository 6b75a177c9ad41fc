// Registers of the 8250/16450/16550 UART, as offsets from its I/O base, with
// their bits. Shared by the serial driver and the simulated UART.
#pragma once
#include <stdint.h>

enum : uint16_t {
    UART_RBR = 0,  // receive buffer (read)
    UART_THR = 0,  // transmit holding register (write)
    UART_IER = 1,  // interrupt enable
    UART_IIR = 2,  // interrupt identification (read)
    UART_FCR = 2,  // FIFO control (16550, write)
    UART_LCR = 3,  // line control
    UART_MCR = 4,  // modem control
    UART_LSR = 5,  // line status
    UART_MSR = 6,  // modem status
    UART_SCR = 7,  // scratch
    UART_REGISTERS = 8,
};

// With LCR bit 7 (DLAB) set:
enum : uint16_t {
    UART_DLL = 0,  // divisor latch, low byte
    UART_DLM = 1,  // divisor latch, high byte
};

enum : uint32_t { UART_CLOCK = 115200 };  // bits per second at divisor 1

// A line break, to hang up: more than this many BIOS ticks at spacing, then
// a quiet line as long.
enum : uint16_t { UART_BREAK_TICKS = 3 };

// The PC's serial channels COM1 to COM4 where a BIOS and most cards put
// them: the I/O base and the IRQ of each.
struct PcComChannel {
    uint16_t base;
    uint8_t irq;
};
constexpr PcComChannel PC_COM_CHANNELS[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 5}, {0x2E8, 7}};

enum : uint8_t {
    UART_IER_RDA = 0x01,    // received data available
    UART_IER_THRE = 0x02,   // transmit holding register empty
    UART_IER_LS = 0x04,     // receiver line status
    UART_IER_MS = 0x08,     // modem status

    UART_IIR_NONE = 0x01,   // no interrupt pending
    UART_IIR_ID = 0x06,     // which source, when one is pending:
    UART_IIR_MODEM = 0x00,  //   modem status (lowest priority)
    UART_IIR_THRE = 0x02,   //   transmit holding register empty
    UART_IIR_RDA = 0x04,    //   received data available
    UART_IIR_LINE = 0x06,   //   receiver line status (highest priority)
    UART_IIR_FIFO = 0xC0,   // a 16550 with its FIFO on

    UART_FCR_ENABLE = 0x01,    // FIFO on (a 16550; an 8250 ignores the write)
    UART_FCR_CLEAR_RX = 0x02,  // empty the receive FIFO
    UART_FCR_CLEAR_TX = 0x04,  // empty the transmit FIFO

    UART_LCR_WORD = 0x03,   // word length minus 5
    UART_LCR_STOP2 = 0x04,  // two stop bits (1.5 with 5-bit words)
    UART_LCR_PARITY = 0x08, // parity on
    UART_LCR_EVEN = 0x10,   // even parity select
    UART_LCR_STICK = 0x20,  // stick parity
    UART_LCR_BREAK = 0x40,  // transmit line held at spacing
    UART_LCR_DLAB = 0x80,   // divisor latch access
    UART_LCR_FRAME = 0x3F,  // the frame bits: word length, stop bits, parity

    UART_MCR_DTR = 0x01,
    UART_MCR_RTS = 0x02,
    UART_MCR_OUT1 = 0x04,
    UART_MCR_OUT2 = 0x08,   // gates the interrupt output onto the bus on a PC
    UART_MCR_LOOP = 0x10,   // loopback

    UART_LSR_DR = 0x01,     // data ready
    UART_LSR_OE = 0x02,     // overrun error
    UART_LSR_PE = 0x04,     // parity error
    UART_LSR_FE = 0x08,     // framing error
    UART_LSR_BI = 0x10,     // break received
    UART_LSR_THRE = 0x20,   // transmit holding register empty
    UART_LSR_TEMT = 0x40,   // holding and shift register both empty

    UART_MSR_DCTS = 0x01,   // delta CTS
    UART_MSR_DDSR = 0x02,   // delta DSR
    UART_MSR_TERI = 0x04,   // trailing edge of RI
    UART_MSR_DDCD = 0x08,   // delta DCD
    UART_MSR_CTS = 0x10,
    UART_MSR_DSR = 0x20,
    UART_MSR_RI = 0x40,
    UART_MSR_DCD = 0x80,
};
