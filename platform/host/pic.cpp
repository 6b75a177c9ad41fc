// The master 8259 of the simulated PC: mask, request and in-service
// registers, end of interrupt, and delivery to the program's handlers; and
// the AT's slave on the master's IRQ 2, as far as a device on the bus's
// IRQ 2 line needs it: the line is wired to the slave's IRQ 9, whose
// request reaches the master as IRQ 2, and the BIOS's handler of IRQ 9
// (vector 71h) ends it at the slave and hands it on to vector 0Ah.
#include "platform/host/sim_internal.h"
#include "platform/host/uart.h"
#include "platform/host/uart_internal.h"
#include "platform/pic.h"

namespace sim {

namespace {

constexpr uint8_t MASK_AT_BOOT = 0xB8;  // timer, keyboard, cascade and diskette on

uint8_t imr, irr, isr;
uint8_t lines;        // IRQ input levels
int edges_to_drop[8];
bool read_isr;        // OCW3: port 20h reads ISR instead of IRR
int icw_expected;     // initialisation words still to come on port 21h
bool icw4_wanted;
int eoi_count, spurious_eoi_count;
int delivered[8];
bool delivering;
bool spurious_pending;  // a vanished request: IRQ 7's vector at the next delivery

constexpr uint8_t CASCADE = 1u << 2;      // the master's IRQ 2
constexpr uint8_t SLAVE_IRQ9 = 1u << 1;   // the slave's input of the bus's IRQ 2 line
constexpr uint8_t SLAVE_MASK_AT_BOOT = 0xFF;
constexpr uint8_t VECTOR_IRQ9 = 0x71, VECTOR_IRQ2 = 0x0A;
uint8_t slave_imr, slave_irr, slave_isr;
bool irq9_line;

uint8_t slave_read(uint16_t port) { return port == PIC2_DATA ? slave_imr : slave_irr; }

void slave_write(uint16_t port, uint8_t value) {
    if (port == PIC2_DATA) {
        slave_imr = value;
        return;
    }
    if ((value & 0x18) == 0 && (value >> 5) == 1) slave_isr = 0;  // non-specific EOI: only IRQ 9 is modelled
    if ((value & 0x18) == 0 && (value >> 5) == 3) slave_isr = (uint8_t)(slave_isr & ~(1u << (value & 7)));
}

// The slave's request, as the master's IRQ 2 input sees it.
bool slave_requests() { return (slave_irr & ~slave_imr & SLAVE_IRQ9) && !slave_isr; }

void end_of_interrupt(int irq) {
    ++eoi_count;
    if (irq < 0) {
        for (irq = 0; irq < 8 && !(isr & (1 << irq)); ++irq) {
        }
    }
    if (irq >= 8 || !(isr & (1 << irq))) {
        ++spurious_eoi_count;
        return;
    }
    isr = (uint8_t)(isr & ~(1 << irq));
}

uint8_t read_port(uint16_t port) {
    if (port == PIC1_DATA) return imr;
    return read_isr ? isr : irr;
}

void write_port(uint16_t port, uint8_t value) {
    if (port == PIC1_DATA) {
        if (icw_expected > 0) {  // ICW2 (vector base), ICW3, ICW4: accepted, not modelled
            --icw_expected;
            return;
        }
        imr = value;
        return;
    }
    if (value & 0x10) {  // ICW1: start of initialisation
        imr = isr = irr = 0;
        read_isr = false;
        icw4_wanted = value & 0x01;
        icw_expected = 1 + ((value & 0x02) ? 0 : 1) + (icw4_wanted ? 1 : 0);
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
        if (value & 0x02) read_isr = value & 0x01;
        return;
    }
    switch (value >> 5) {  // OCW2
    case 1: end_of_interrupt(-1); break;         // non-specific
    case 3: end_of_interrupt(value & 7); break;  // specific
    default: break;                              // rotations: not used by the programs
    }
}

}  // namespace

void reset_pic() {
    slave_imr = SLAVE_MASK_AT_BOOT;
    slave_irr = slave_isr = 0;
    irq9_line = true;
    attach_ports(PIC2_COMMAND, 2, PortDevice{slave_read, slave_write});
    imr = MASK_AT_BOOT;
    irr = isr = 0;
    lines = 0xFF;  // no device drives them: the bus's pull-ups hold them high
    for (int& n : edges_to_drop) n = 0;
    read_isr = false;
    icw_expected = 0;
    eoi_count = spurious_eoi_count = 0;
    for (int& d : delivered) d = 0;
    delivering = false;
    spurious_pending = false;
    attach_ports(PIC1_COMMAND, 2, PortDevice{read_port, write_port});
}

void pic_set_line(uint8_t irq, bool level) {
    if (irq == 2) {  // the bus's IRQ 2: the slave's IRQ 9
        if (level && !irq9_line) slave_irr |= SLAVE_IRQ9;
        if (!level) slave_irr = (uint8_t)(slave_irr & ~SLAVE_IRQ9);
        irq9_line = level;
        return;
    }
    uint8_t bit = (uint8_t)(1 << irq);
    if (level && !(lines & bit)) {  // a rising edge requests
        if (edges_to_drop[irq] > 0) --edges_to_drop[irq];
        else irr |= bit;
    }
    if (!level) irr = (uint8_t)(irr & ~bit);  // dropped before it was taken: withdrawn
    lines = level ? (uint8_t)(lines | bit) : (uint8_t)(lines & ~bit);
}

// The AT BIOS's handler of an IRQ that nobody claimed: it reads the
// in-service register and, for a hardware interrupt, keeps it in the BIOS
// data area's byte 6Bh, masks that IRQ for good (not the cascade, IRQ 2) and
// ends it; for a software interrupt (nothing in service) it keeps FFh there.
void bios_default_irq_handler() {
    constexpr uint16_t BDA_LAST_INTERRUPT = 0x46B;
    write_port(PIC1_COMMAND, PIC_READ_ISR);
    uint8_t in_service = read_port(PIC1_COMMAND);
    if (!in_service) {
        memory[BDA_LAST_INTERRUPT] = 0xFF;
        return;
    }
    memory[BDA_LAST_INTERRUPT] = in_service;
    uint8_t to_mask = (uint8_t)(in_service & ~(1u << 2));
    write_port(PIC1_DATA, (uint8_t)(read_port(PIC1_DATA) | to_mask));
    write_port(PIC1_COMMAND, PIC_EOI);
}

// Deliver requests by priority (IRQ 0 highest) while the interrupt flag is
// set and nothing of equal or higher priority is in service. A vector left
// at the BIOS's default handler is ended as that handler would.
void pic_deliver() {
    if (delivering) return;
    delivering = true;
    while (interrupts_enabled) {
        if (spurious_pending) {  // no in-service bit is set for it
            spurious_pending = false;
            IntFrame frame{};
            invoke_vector((uint8_t)(PIC_IRQ_BASE_VECTOR + PIC_SPURIOUS_IRQ), frame);
            continue;
        }
        uint8_t pending = (uint8_t)((irr | (slave_requests() ? CASCADE : 0)) & ~imr);
        if (!pending) break;
        int irq = 0;
        while (!(pending & (1 << irq))) ++irq;
        if (isr & ((2 << irq) - 1)) break;
        irr = (uint8_t)(irr & ~(1 << irq));
        isr = (uint8_t)(isr | (1 << irq));
        ++delivered[irq];
        IntFrame frame{};
        if (irq == 2) {  // from the slave: IRQ 9, vector 71h
            slave_irr = (uint8_t)(slave_irr & ~SLAVE_IRQ9);
            slave_isr |= SLAVE_IRQ9;
            if (invoke_vector(VECTOR_IRQ9, frame)) continue;
            slave_write(PIC2_COMMAND, PIC_EOI);  // the BIOS's handler of IRQ 9: the slave ended, then INT 0Ah
            if (!invoke_vector(VECTOR_IRQ2, frame)) bios_default_irq_handler();
            continue;
        }
        if (!invoke_vector((uint8_t)(PIC_IRQ_BASE_VECTOR + irq), frame)) bios_default_irq_handler();
    }
    delivering = false;
}

void pic_raise_spurious() { spurious_pending = true; }
void pic_drop_edges(uint8_t irq, int count) { edges_to_drop[irq & 7] = count; }

uint8_t pic_mask() { return imr; }
uint8_t pic_slave_mask() { return slave_imr; }
uint8_t pic_requests() { return irr; }
uint8_t pic_in_service() { return isr; }
int pic_eoi_count() { return eoi_count; }
int pic_spurious_eoi_count() { return spurious_eoi_count; }
int pic_delivered(int irq) { return delivered[irq]; }

}  // namespace sim
