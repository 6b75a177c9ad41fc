// The master 8259 of the simulated PC: mask, request and in-service
// registers, end of interrupt, and delivery to the program's handlers.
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
        uint8_t pending = (uint8_t)(irr & ~imr);
        if (!pending) break;
        int irq = 0;
        while (!(pending & (1 << irq))) ++irq;
        if (isr & ((2 << irq) - 1)) break;
        irr = (uint8_t)(irr & ~(1 << irq));
        isr = (uint8_t)(isr | (1 << irq));
        ++delivered[irq];
        IntFrame frame{};
        if (!invoke_vector((uint8_t)(PIC_IRQ_BASE_VECTOR + irq), frame)) bios_default_irq_handler();
    }
    delivering = false;
}

void pic_raise_spurious() { spurious_pending = true; }
void pic_drop_edges(uint8_t irq, int count) { edges_to_drop[irq & 7] = count; }

uint8_t pic_mask() { return imr; }
uint8_t pic_requests() { return irr; }
uint8_t pic_in_service() { return isr; }
int pic_eoi_count() { return eoi_count; }
int pic_spurious_eoi_count() { return spurious_eoi_count; }
int pic_delivered(int irq) { return delivered[irq]; }

}  // namespace sim
