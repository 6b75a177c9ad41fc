// Processor services of the host build, over the simulated PC.
#include <string.h>
#include "platform/bda.h"
#include "platform/cpu.h"
#include "platform/host/sim_internal.h"
#include "platform/host/uart.h"
#include "platform/isr.h"
#include "platform/pic.h"

namespace {

constexpr uint16_t TRANSFER_DS_DX = 0x0000;  // where a DS:DX buffer is copied
constexpr uint16_t TRANSFER_ES_DI = 0x8000;  // where an ES:DI buffer is copied
constexpr uint16_t TRANSFER_MAX = 0x8000;

void interrupt_window() {
    if (!sim::interrupts_enabled) return;
    sim::pic_deliver();
    if (sim::on_interrupt_window) sim::on_interrupt_window();
}

// The program reads the tick count: bring it up to date first.
void before_read(uint16_t seg, uint16_t off, uint32_t count) {
    uint32_t a = sim::linear(seg, off);
    uint32_t t = sim::linear(SEG_BDA, BDA_TICKS);
    if (a < t + 4 && a + count > t) sim::clock_before_read();
}

void before_write(uint16_t seg, uint16_t off, uint32_t count) {
    sim::check_text_write(sim::linear(seg, off), count);
}

}  // namespace

// An I/O instruction takes a little time on the simulated timeline; pending
// interrupts are delivered before and after it.
uint8_t port_in8(uint16_t port) {
    sim::serial_io_time();
    uint8_t value = sim::port_read(port);
    interrupt_window();
    return value;
}

void port_out8(uint16_t port, uint8_t value) {
    sim::serial_io_time();
    sim::port_write(port, value);
    interrupt_window();
}

void cpu_cli() { sim::interrupts_enabled = false; }

void cpu_sti() {
    sim::interrupts_enabled = true;
    interrupt_window();
}

void cpu_int(uint8_t vector, Regs& r) { sim::interrupt(vector, r); }

uint16_t cpu_data_segment() { return sim::SEG_TRANSFER; }

// Near data of the host program lives outside the simulated memory: copy the
// buffers into the transfer area, point the registers there, and copy back.
void cpu_int_ptr(uint8_t vector, Regs& r, NearBuffer ds_dx, NearBuffer es_di) {
    struct Place { NearBuffer& buffer; uint16_t off; uint16_t& seg_reg; uint16_t& off_reg; };
    Place places[] = {{ds_dx, TRANSFER_DS_DX, r.ds, r.dx}, {es_di, TRANSFER_ES_DI, r.es, r.di}};
    for (Place& p : places) {
        if (!p.buffer.data) continue;
        if (p.buffer.length > TRANSFER_MAX) p.buffer.length = TRANSFER_MAX;
        if (p.buffer.use & BUFFER_IN) memcpy(sim::at(sim::SEG_TRANSFER, p.off), p.buffer.data, p.buffer.length);
        p.seg_reg = sim::SEG_TRANSFER;
        p.off_reg = p.off;
    }
    sim::interrupt(vector, r);
    for (Place& p : places)
        if (p.buffer.data && (p.buffer.use & BUFFER_OUT))
            memcpy(const_cast<void*>(p.buffer.data), sim::at(sim::SEG_TRANSFER, p.off), p.buffer.length);
}

uint8_t far_peek8(uint16_t seg, uint16_t off) {
    before_read(seg, off, 1);
    return *sim::at(seg, off);
}

uint16_t far_peek16(uint16_t seg, uint16_t off) {
    before_read(seg, off, 2);
    const uint8_t* p = sim::at(seg, off);
    return (uint16_t)(p[0] | p[1] << 8);
}

uint32_t far_peek32(uint16_t seg, uint16_t off) {
    before_read(seg, off, 4);
    const uint8_t* p = sim::at(seg, off);
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

void far_poke8(uint16_t seg, uint16_t off, uint8_t value) {
    before_write(seg, off, 1);
    *sim::at(seg, off) = value;
}

void far_poke16(uint16_t seg, uint16_t off, uint16_t value) {
    before_write(seg, off, 2);
    uint8_t* p = sim::at(seg, off);
    p[0] = value & 0xFF;
    p[1] = value >> 8;
}

// Bulk access wraps within the segment, as 16-bit offsets do.
void far_read(uint16_t seg, uint16_t off, void* dst, uint16_t count) {
    before_read(seg, off, count);
    uint8_t* d = (uint8_t*)dst;
    for (uint16_t i = 0; i < count; ++i) d[i] = *sim::at(seg, (uint16_t)(off + i));
}

void far_write(uint16_t seg, uint16_t off, const void* src, uint16_t count) {
    before_write(seg, off, count);
    const uint8_t* s = (const uint8_t*)src;
    for (uint16_t i = 0; i < count; ++i) *sim::at(seg, (uint16_t)(off + i)) = s[i];
}

void far_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
    before_write(seg, off, count);
    for (uint16_t i = 0; i < count; ++i) *sim::at(seg, (uint16_t)(off + i)) = value;
}

FarAddr isr_entry(IsrSlot slot, IsrBody body) { return sim::host_isr_entry(slot, body); }

// The host has no stubs to save registers for: the IRQ body takes a slot of
// its own after isr_entry's, whose frame it ignores; ending the interrupt or
// going on to the handler found before is done here as the DOS stub does it.
namespace {
IrqBody irq_body;
uint8_t irq_eoi;
uint8_t irq_number;
FarAddr irq_chain;
void call_irq_body(IntFrame& frame) {
    if (!irq_body()) {
        port_out8(PIC1_COMMAND, irq_eoi);
        return;
    }
    if (!sim::invoke_handler(irq_chain, frame)) sim::bios_default_irq_handler();
    port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~(1u << irq_number)));
    port_out8(PIC1_COMMAND, (uint8_t)(PIC_EOI_SPECIFIC | irq_number));
}
}  // namespace

FarAddr irq_entry(IrqBody body, uint8_t eoi, uint8_t irq, FarAddr chain) {
    irq_body = body;
    irq_eoi = eoi;
    irq_number = irq;
    irq_chain = chain;
    return sim::host_isr_entry(sim::HOST_ISR_IRQ_SLOT, call_irq_body);
}

void irq_call(FarAddr handler) {
    IntFrame frame{};
    if (!sim::invoke_handler(handler, frame)) sim::bios_default_irq_handler();
    sim::interrupts_enabled = false;
}
