// The serial channel's hardware life: the channel table, hooking and
// unhooking the IRQ, the UART's speed and frame, the line break, and the
// monotonic tick clock every time limit is measured with.
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/isr.h"
#include "platform/pic.h"
#include "platform/uart.h"
#include "serial/serial.h"

static_assert(COM_CHANNELS == sizeof PC_COM_CHANNELS / sizeof PC_COM_CHANNELS[0], "one entry per channel");
int16_t com_base[COM_CHANNELS] = {PC_COM_CHANNELS[0].base, PC_COM_CHANNELS[1].base, PC_COM_CHANNELS[2].base,
                                  PC_COM_CHANNELS[3].base};
int16_t com_irq[COM_CHANNELS] = {PC_COM_CHANNELS[0].irq, PC_COM_CHANNELS[1].irq, PC_COM_CHANNELS[2].irq,
                                 PC_COM_CHANNELS[3].irq};
int16_t active_channel = 1;
FarAddr saved_vector;
uint8_t saved_mask_bit;
int16_t com_hooked;
uint16_t com_isr_base;
uint8_t com_isr_chain;
uint16_t com_watchdog_rescues;

namespace {

enum : uint8_t {
    IER_OPEN = UART_IER_RDA | UART_IER_THRE,                   // 03h
    MCR_OPEN = UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2,    // 0Bh
    LSR_WIRE_EMPTY = UART_LSR_THRE | UART_LSR_TEMT,            // 60h
    FCR_CLEAR = UART_FCR_ENABLE | UART_FCR_CLEAR_RX | UART_FCR_CLEAR_TX,
    FCR_OFF = 0,
};

// Vectors at or above F000:0000 lead into the system BIOS, whose default
// handler of an IRQ nobody claimed may mask the IRQ for good: never hand it
// an interrupt.
enum : uint32_t { BIOS_ROM_START = 0xF0000 };

uint32_t clock_last;    // the BIOS count at the last reading
uint32_t clock_offset;  // added to it: ticks lost at each step back

uint16_t port(uint16_t offset) { return (uint16_t)(com_base[active_channel - 1] + offset); }
uint8_t irq_vector() { return (uint8_t)(PIC_IRQ_BASE_VECTOR + com_irq[active_channel - 1]); }
uint8_t irq_bit() { return (uint8_t)(1u << com_irq[active_channel - 1]); }

// True once `limit` ticks have passed since `start` (a negative difference
// has not passed).
bool passed(uint32_t start, int32_t limit) { return (int32_t)ticks_since(start) > limit; }

// Replace LCR with (LCR AND keep) OR set, with interrupts disabled.
void lcr_update(uint8_t keep, uint8_t set) {
    cpu_cli();
    port_out8(port(UART_LCR), (uint8_t)((port_in8(port(UART_LCR)) & keep) | set));
    cpu_sti();
}

// Whether a UART answers at `base`: offset 1 (IER, or the divisor's high
// byte while DLAB is set) holds what is written to it on the 8250, the 16450
// and the 16550 alike, where an empty bus reads FFh. The register is written
// with 0, which enables no interrupt, and read back; in between, FFh is
// written to the scratch register (absent on the first 8250s, where the write
// goes nowhere), so that a bus whose lines keep the last value driven on
// them shows FFh, not the 0. Both registers get their values back.
bool uart_present(uint16_t base) {
    uint16_t reg = (uint16_t)(base + UART_IER);
    uint16_t scratch = (uint16_t)(base + UART_SCR);
    cpu_cli();
    uint8_t kept = port_in8(reg);
    uint8_t kept_scratch = port_in8(scratch);
    port_out8(reg, 0);
    port_out8(scratch, 0xFF);
    uint8_t read = port_in8(reg);
    port_out8(scratch, kept_scratch);
    port_out8(reg, kept);
    cpu_sti();
    return read == 0;
}

}  // namespace

// The BIOS count returns to 0 at midnight (and whenever someone sets the
// clock back). Each step back is bridged so that the result goes on from the
// last value read plus one tick: busy waits read the count many times a tick,
// so across midnight they lose nothing. The midnight flag at 0040:0070 is
// left for DOS, which needs it to advance the date.
uint32_t ticks_now() {
    uint32_t raw = bda_dword(BDA_TICKS);  // one 32-bit read: the timer cannot split it
    if (raw < clock_last) clock_offset += clock_last - raw + 1;
    clock_last = raw;
    uint32_t now = raw + clock_offset;
    com_watchdog(now);
    return now;
}

void com_set_port(int16_t channel, int16_t base, int16_t irq) {
    if (channel < 1 || channel > COM_CHANNELS) return;
    if (base < COM_BASE_MIN || base > COM_BASE_MAX) return;
    if (irq < COM_IRQ_MIN || irq > COM_IRQ_MAX) return;
    com_base[channel - 1] = base;
    com_irq[channel - 1] = irq;
}

int16_t com_open(int16_t channel) {
    if (channel < 1 || channel > COM_CHANNELS) return 0;
    if (!uart_present((uint16_t)com_base[channel - 1])) return 0;  // nothing hooked, nothing changed
    // A second open would save com_isr itself as the vector to restore.
    if (com_hooked) com_close(1);
    active_channel = channel;
    cpu_cli();
    com_flush();
    com_isr_base = port(0);
    uint8_t mask = port_in8(PIC1_DATA);
    saved_mask_bit = (uint8_t)(mask & irq_bit());  // for com_close
    saved_vector = dos_get_vector(irq_vector());
    // Another handler takes this IRQ's interrupts: a mouse driver on a
    // UART that shares it, say.
    uint32_t found = ((uint32_t)saved_vector.seg << 4) + saved_vector.off;
    com_isr_chain = (uint8_t)(!saved_mask_bit && found < BIOS_ROM_START);
    uint8_t irq = (uint8_t)com_irq[channel - 1];
    uint8_t eoi = irq == PIC_SPURIOUS_IRQ ? (uint8_t)(PIC_EOI_SPECIFIC | irq) : (uint8_t)PIC_EOI;
    dos_set_vector(irq_vector(), irq_entry(com_isr, eoi, saved_vector));
    com_hooked = 1;
    cpu_cli();  // DOS may have enabled interrupts
    // The state another program may have left: a 16550's FIFO on with bytes
    // in it (emptied and switched off: the driver serves one byte an
    // interrupt), the divisor latch selected (IER would be its high byte),
    // a break on.
    port_out8(port(UART_FCR), FCR_CLEAR);
    port_out8(port(UART_FCR), FCR_OFF);
    port_out8(port(UART_LCR), (uint8_t)(port_in8(port(UART_LCR)) & UART_LCR_FRAME));
    port_out8(port(UART_IER), IER_OPEN);
    // Clear pending received data, interrupt identification, line status
    // and modem status.
    const uint16_t clear_reads[] = {UART_RBR, UART_IIR, UART_LSR, UART_MSR};
    for (uint16_t offset : clear_reads) port_in8(port(offset));
    // Read again: a handler that ran while DOS had interrupts enabled may
    // have changed another IRQ's bit.
    port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~irq_bit()));  // unmask this IRQ only
    port_out8(port(UART_MCR), MCR_OPEN);
    // A source that came up meanwhile (the peer sending during the open)
    // holds the interrupt line high: with no edge to come, serve it now.
    com_poll();
    port_out8(PIC1_COMMAND, PIC_EOI);  // clear anything the controller had pending
    cpu_sti();
    return 1;
}

int16_t com_set_line(int32_t speed, int16_t data_bits, int16_t stop_bits, int16_t parity) {
    if (speed < COM_SPEED_MIN || speed > COM_SPEED_MAX) return 0;
    uint16_t divisor = (uint16_t)((int32_t)UART_CLOCK / speed);
    uint8_t line = (uint8_t)(data_bits - 5);
    if (stop_bits > 1) line |= UART_LCR_STOP2;
    if (parity != PARITY_NONE) line |= UART_LCR_PARITY;
    if (parity == PARITY_EVEN || parity == PARITY_SPACE) line |= UART_LCR_EVEN;
    if (parity == PARITY_MARK || parity == PARITY_SPACE) line |= UART_LCR_STICK;
    // Interrupts off while the divisor latch is selected: com_isr would read
    // its low byte as received data.
    cpu_cli();
    port_out8(port(UART_LCR), UART_LCR_DLAB);
    port_out8(port(UART_DLM), (uint8_t)(divisor >> 8));
    port_out8(port(UART_DLL), (uint8_t)divisor);
    bool frame_ok = data_bits >= 5 && data_bits <= 8;
    if (frame_ok) port_out8(port(UART_LCR), line);  // else DLAB stays on; com_close(0) clears it
    cpu_sti();
    return frame_ok ? 1 : 0;
}

void com_close(int16_t keep_line) {
    if (!com_hooked) return;  // nothing hooked: there is no vector to put back
    if (keep_line && xoff_sent) {
        com_putc(XON);  // drained below like the rest of the ring
        xoff_sent = 0;
    }
    uint32_t start = ticks_now();
    while (tx_count != 0 && !passed(start, CLOSE_DRAIN_TICKS)) {  // the clock's watchdog serves a lost interrupt
    }
    start = ticks_now();
    while ((port_in8(port(UART_LSR)) & LSR_WIRE_EMPTY) != LSR_WIRE_EMPTY && !passed(start, CLOSE_WIRE_TICKS)) {
    }
    cpu_cli();
    // This IRQ's bit as com_open found it, the others unchanged: an IRQ that
    // was unmasked stays so (the cascade on IRQ 2, a mouse sharing IRQ 4).
    port_out8(PIC1_DATA, (uint8_t)((port_in8(PIC1_DATA) & ~irq_bit()) | saved_mask_bit));
    if (!keep_line) port_out8(port(UART_LCR), (uint8_t)(port_in8(port(UART_LCR)) & ~UART_LCR_DLAB));
    port_out8(port(UART_IER), 0);
    if (!keep_line) port_out8(port(UART_MCR), 0);
    com_isr_base = 0;
    cpu_sti();
    dos_set_vector(irq_vector(), saved_vector);
    if (com_isr_chain) {
        // The other device's request may have come while this UART's held
        // the shared line high, with no edge of its own: its handler looks
        // once now, and the line is low again for its next interrupt.
        cpu_cli();
        irq_call(saved_vector);
        cpu_sti();
    }
    com_hooked = 0;
}

void com_break() {
    uint32_t start = ticks_now();
    lcr_update(0xFF, UART_LCR_BREAK);
    while (!passed(start, BREAK_TICKS)) {
    }
    lcr_update((uint8_t)~UART_LCR_BREAK, 0);
    start = ticks_now();
    while (!passed(start, BREAK_TICKS)) {
    }
}

int16_t com_carrier() { return (port_in8(port(UART_MSR)) & UART_MSR_DCD) ? 1 : 0; }

uint8_t com_modem_status() { return port_in8(port(UART_MSR)); }
