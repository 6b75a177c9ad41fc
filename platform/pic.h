// The two 8259 interrupt controllers of an AT-class PC, as the programs use
// them: the master (IRQ 0-7) and the slave on its IRQ 2 (IRQ 8-15).
#pragma once
#include <stdint.h>

enum : uint16_t {
    PIC1_COMMAND = 0x20,  // OCW2 (end of interrupt), OCW3; reads IRR or ISR
    PIC1_DATA = 0x21,     // interrupt mask register: bit n set masks IRQ n
    PIC2_COMMAND = 0xA0,  // the AT's slave 8259, on the master's IRQ 2: IRQ 8-15
    PIC2_DATA = 0xA1,     // its mask register: bit n set masks IRQ 8 + n
};

enum : uint8_t {
    PIC_EOI = 0x20,           // OCW2: non-specific end of interrupt
    PIC_EOI_SPECIFIC = 0x60,  // OCW2: end of interrupt of the IRQ in bits 0-2
    PIC_READ_IRR = 0x0A,      // OCW3: port 20h reads the request register (the power-up choice)
    PIC_READ_ISR = 0x0B,      // OCW3: port 20h reads the in-service register
    PIC_SPURIOUS_IRQ = 7,     // the IRQ whose vector answers a request that vanished
    PIC_IRQ_BASE_VECTOR = 8,  // IRQ n is CPU interrupt vector 8 + n
    PIC_CASCADE_IRQ = 2,      // the master's input from the slave
};
