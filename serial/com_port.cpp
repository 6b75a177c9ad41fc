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
uint8_t com_vector_dangling;
uint8_t com_open_irq;
uint8_t com_slave_mask_bit;
uint16_t com_watchdog_rescues;
uint8_t com_isr_moved;
uint8_t com_watchdog_heard;

namespace {

enum : uint8_t {
    IER_OPEN = UART_IER_RDA | UART_IER_THRE,                   // 03h
    MCR_OPEN = UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2,    // 0Bh
    LSR_WIRE_EMPTY = UART_LSR_THRE | UART_LSR_TEMT,            // 60h
    // FIFO on with both FIFOs emptied, an interrupt at every received byte
    // (trigger level 1).
    FCR_CLEAR = UART_FCR_ENABLE | UART_FCR_CLEAR_RX | UART_FCR_CLEAR_TX,
    FCR_OFF = 0,
};

// Vectors at or above F000:0000 and below 1 MB lead into the system BIOS,
// whose default handler of an IRQ nobody claimed masks it: there is no
// other device's handler to call.
enum : uint32_t { BIOS_ROM_START = 0xF0000, BIOS_ROM_END = 0x100000 };

// The system's model byte, at the end of the BIOS ROM: the PC, the XT, the
// PCjr, the Convertible and the 8086 PS/2 models have one 8259; every other
// machine (the AT and all its kin) has a slave on IRQ 2, to which the bus's
// IRQ 2 line is wired as IRQ 9.
enum : uint16_t { BIOS_MODEL_SEG = 0xF000, BIOS_MODEL_OFF = 0xFFFE };
constexpr uint8_t ONE_PIC_MODELS[] = {0xFF, 0xFE, 0xFD, 0xFB, 0xFA, 0xF9};
enum : uint8_t { SLAVE_IRQ9_BIT = 1u << (9 - 8) };

uint32_t clock_last;    // the BIOS count at the last reading
uint32_t clock_offset;  // added to it: ticks lost at each step back

// While open, the channel's base and IRQ as com_open found them, whatever
// com_set_port has put into the table since.
uint16_t port(uint16_t offset) { return (uint16_t)(com_port_base() + offset); }
uint8_t irq_vector() { return (uint8_t)(PIC_IRQ_BASE_VECTOR + com_open_irq); }
uint8_t irq_bit() { return (uint8_t)(1u << com_open_irq); }

// The IRQ's bit of the master 8259's mask set to `bit`, the others kept.
void put_mask_bit(uint8_t bit) { port_out8(PIC1_DATA, (uint8_t)((port_in8(PIC1_DATA) & ~irq_bit()) | bit)); }

bool slave_pic_present() {
    uint8_t model = far_peek8(BIOS_MODEL_SEG, BIOS_MODEL_OFF);
    for (uint8_t one : ONE_PIC_MODELS)
        if (model == one) return false;
    return true;
}

// IRQ 2 on an AT arrives as the slave's IRQ 9, which the BIOS hands on to
// vector 0Ah: unmasked there for the session (keep 0), put back as found
// after it (keep 1).
void slave_irq9(bool put_back) {
    if (com_open_irq != PIC_CASCADE_IRQ || !slave_pic_present()) return;
    uint8_t mask = port_in8(PIC2_DATA);
    if (!put_back) {
        com_slave_mask_bit = (uint8_t)(mask & SLAVE_IRQ9_BIT);
        port_out8(PIC2_DATA, (uint8_t)(mask & ~SLAVE_IRQ9_BIT));
    } else {
        port_out8(PIC2_DATA, (uint8_t)((mask & ~SLAVE_IRQ9_BIT) | com_slave_mask_bit));
    }
}

// The rule for a handler another program left on the IRQ: it is called
// after the session's own service of every interrupt (the stub puts the
// IRQ's mask bit back should it mask it) when it may serve a device of its
// own: the IRQ was unmasked, and the vector leads neither into the BIOS (its
// default handler serves nothing) nor into memory no program holds (a
// program that ended and left its vector: freed memory, or memory the
// launcher itself has been loaded into since). Such a dangling vector is
// never called; com_close puts it back with the IRQ masked.
void judge_found_vector() {
    uint32_t found = ((uint32_t)saved_vector.seg << 4) + saved_vector.off;
    DosHolder holder = dos_memory_holder(saved_vector);
    com_vector_dangling = (uint8_t)(holder == DOS_HELD_FREE || holder == DOS_HELD_BY_US);
    bool in_rom = found >= BIOS_ROM_START && found < BIOS_ROM_END;
    com_isr_chain = (uint8_t)(!saved_mask_bit && !in_rom && !com_vector_dangling);
}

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
    com_open_irq = (uint8_t)com_irq[channel - 1];
    uint16_t base = (uint16_t)com_base[channel - 1];
    cpu_cli();
    com_flush();
    uint8_t mask = port_in8(PIC1_DATA);
    saved_mask_bit = (uint8_t)(mask & irq_bit());  // for com_close
    saved_vector = dos_get_vector(irq_vector());
    judge_found_vector();
    uint8_t irq = com_open_irq;
    uint8_t eoi = irq == PIC_SPURIOUS_IRQ ? (uint8_t)(PIC_EOI_SPECIFIC | irq) : (uint8_t)PIC_EOI;
    cpu_cli();  // DOS may have enabled interrupts
    com_isr_base = base;
    dos_set_vector(irq_vector(), irq_entry(com_isr, eoi, irq, saved_vector));
    com_hooked = 1;
    cpu_cli();
    // The state another program may have left: a 16550's FIFO with bytes
    // in it (emptied), the divisor latch selected (IER would be its high
    // byte), a break on. A 16550A's FIFO is then left on, at one byte an
    // interrupt as without it: should an interrupt be lost, the 16 bytes
    // that follow wait there for the watchdog instead of overrunning the
    // one holding register. Where IIR does not report a working FIFO (the
    // 8250 and 16450 have none, the first 16550's is faulty) it is off.
    port_out8(port(UART_FCR), FCR_CLEAR);
    if ((port_in8(port(UART_IIR)) & UART_IIR_FIFO) != UART_IIR_FIFO) port_out8(port(UART_FCR), FCR_OFF);
    port_out8(port(UART_LCR), (uint8_t)(port_in8(port(UART_LCR)) & UART_LCR_FRAME));
    port_out8(port(UART_IER), IER_OPEN);
    // Clear pending received data, interrupt identification, line status
    // and modem status.
    const uint16_t clear_reads[] = {UART_RBR, UART_IIR, UART_LSR, UART_MSR};
    for (uint16_t offset : clear_reads) port_in8(port(offset));
    // Read again: a handler that ran while DOS had interrupts enabled may
    // have changed another IRQ's bit.
    port_out8(PIC1_DATA, (uint8_t)(port_in8(PIC1_DATA) & ~irq_bit()));  // unmask this IRQ only
    slave_irq9(false);
    port_out8(port(UART_MCR), MCR_OPEN);
    // A source that came up meanwhile (the peer sending during the open)
    // holds the interrupt line high: with no edge to come, serve it now.
    com_poll();
    com_watchdog_start();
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
    // The FIFO off, as the program that takes the line over may expect a
    // UART that holds one byte at a time; what it still held goes to the
    // ring first.
    if (!keep_line) port_out8(port(UART_LCR), (uint8_t)(port_in8(port(UART_LCR)) & ~UART_LCR_DLAB));
    com_poll();
    port_out8(port(UART_IER), 0);
    port_out8(port(UART_FCR), FCR_OFF);
    if (!keep_line) port_out8(port(UART_MCR), 0);
    com_isr_base = 0;
    // This IRQ's bit as com_open found it, the others unchanged: an IRQ that
    // was unmasked stays so (the cascade on IRQ 2, a mouse sharing IRQ 4);
    // masked, before the vector goes back, when that vector leads into
    // memory no program holds, so that nothing ever calls it.
    // On an AT's IRQ 2 that bit is the cascade, which the slave's IRQs need:
    // there the dangling vector is shut off at the slave's IRQ 9, whose
    // requests are what reach it.
    bool cascade = com_open_irq == PIC_CASCADE_IRQ && slave_pic_present();
    uint8_t bit = com_vector_dangling && !cascade ? irq_bit() : saved_mask_bit;
    put_mask_bit(bit);
    if (com_vector_dangling && cascade) com_slave_mask_bit = SLAVE_IRQ9_BIT;
    slave_irq9(true);
    cpu_sti();
    dos_set_vector(irq_vector(), saved_vector);
    if (com_isr_chain) {
        // The other device's request may have come while this UART's held
        // the shared line high, with no edge of its own: its handler looks
        // once now, and the line is low again for its next interrupt. A
        // handler that masks the IRQ as it ends one gets its bit back.
        cpu_cli();
        irq_call(saved_vector);
        put_mask_bit(bit);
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

int16_t com_carrier() { return (com_modem_status() & UART_MSR_DCD) ? 1 : 0; }

int16_t com_irq_unheard() { return com_hooked && com_watchdog_heard && !com_isr_moved ? 1 : 0; }

uint8_t com_modem_status() { return port_in8(port(UART_MSR)); }
