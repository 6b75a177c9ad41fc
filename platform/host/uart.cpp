// The four UARTs of the simulated PC, register by register, on the
// simulated timeline (uart.h describes the model).
#include <deque>
#include <stdexcept>
#include <stdio.h>
#include "platform/host/sim_internal.h"
#include "platform/host/uart.h"
#include "platform/host/uart_internal.h"
#include "platform/uart.h"

namespace sim {

std::vector<UartAccess> uart_log[4];

namespace {

constexpr int SPIN_LIMIT = 10000;
constexpr size_t LOG_LIMIT = 65536;  // accesses kept per UART (a long terminal run polls for ever)

struct Uart {
    bool present;
    uint16_t base;
    uint8_t irq;
    UartQuirks quirks;
    LinePeer* peer;

    uint8_t rbr, thr, tsr, ier, lcr, mcr, scr, dll, dlm;
    bool data_ready, thr_full, tsr_busy, thre_interrupt;
    uint8_t lsr_errors;
    uint8_t msr_lines, msr_delta;
    uint64_t tsr_done;            // when the shift register's character is out
    std::deque<uint8_t> rx_queue; // from the line, not yet in the receiver
    uint64_t rx_done;             // when the receiver completes the next one
    uint64_t rbr_at;              // when RBR was last filled
    uint64_t rbr_jump_end;        // ... in a catch-up to the host clock that ended then (0: not in one)
    bool fifo_on;                 // a 16550 with its FIFO enabled (FCR bit 0)
    std::deque<uint8_t> rx_fifo;  // then: received bytes not read yet, RBR's first
    bool irq_out;                 // the chip's interrupt output (before the OUT2 gate)
    bool line_dtr, line_rts, line_break;  // outputs as the peer last saw them
    int iir_repeats;              // IIR reads in a row showing the same source
    uint8_t last_iir;
    int stuck_reads;              // IIR reads since the iir_stuck quirk was set
    UartStats stats;
};

Uart uarts[4];
bool irq_level[8];  // the IRQ lines as the UARTs leave them

constexpr size_t FIFO_SIZE = 16;

bool loopback(const Uart& u) { return u.mcr & UART_MCR_LOOP; }

// One character on the wire at the programmed speed and frame, in
// microseconds: start bit, data bits, parity, stop bits (1.5 with 5 bits).
uint64_t char_us(const Uart& u) {
    uint32_t divisor = u.dll | u.dlm << 8;
    if (divisor == 0) divisor = 0x10000;
    int data = 5 + (u.lcr & UART_LCR_WORD);
    int half_bits = 2 * (1 + data + ((u.lcr & UART_LCR_PARITY) ? 1 : 0));
    half_bits += (u.lcr & UART_LCR_STOP2) ? (data == 5 ? 3 : 4) : 2;
    return (uint64_t)half_bits * divisor * 1000000ull / (2ull * UART_CLOCK);
}

uint8_t status_inputs(const Uart& u) {
    if (loopback(u)) {  // the modem-control outputs come back as inputs
        uint8_t m = u.mcr;
        return (uint8_t)(((m & UART_MCR_RTS) ? UART_MSR_CTS : 0) | ((m & UART_MCR_DTR) ? UART_MSR_DSR : 0) |
                         ((m & UART_MCR_OUT1) ? UART_MSR_RI : 0) | ((m & UART_MCR_OUT2) ? UART_MSR_DCD : 0));
    }
    return u.peer ? (uint8_t)(u.peer->status_lines() & 0xF0) : 0;
}

void update_status(Uart& u) {
    uint8_t now_lines = status_inputs(u);
    uint8_t changed = now_lines ^ u.msr_lines;
    if (changed & UART_MSR_CTS) u.msr_delta |= UART_MSR_DCTS;
    if (changed & UART_MSR_DSR) u.msr_delta |= UART_MSR_DDSR;
    if (changed & UART_MSR_DCD) u.msr_delta |= UART_MSR_DDCD;
    if ((changed & UART_MSR_RI) && !(now_lines & UART_MSR_RI)) u.msr_delta |= UART_MSR_TERI;
    u.msr_lines = now_lines;
}

bool line_status_pending(const Uart& u) {
    return (u.lsr_errors != 0) && ((u.ier & UART_IER_LS) || u.quirks.status_interrupts_always);
}
bool modem_status_pending(const Uart& u) {
    return (u.msr_delta != 0) && ((u.ier & UART_IER_MS) || u.quirks.status_interrupts_always);
}
bool rx_pending(const Uart& u) { return u.data_ready && (u.ier & UART_IER_RDA); }
bool thre_pending(const Uart& u) { return u.thre_interrupt && (u.ier & UART_IER_THRE); }

// The interrupt output reaches the bus only through OUT2, which enables the
// UART's driver of the IRQ line. A line no UART drives floats high (the
// bus's pull-up), so OUT2 coming on while a source is pending gives the 8259
// no edge. UARTs that share an IRQ drive it together: high while any of
// them has a source pending (a card whose line can be shared).
void update_line(uint8_t irq) {
    bool driven = false, high = false;
    for (const Uart& u : uarts) {
        if (!u.present || u.irq != irq || !(u.mcr & UART_MCR_OUT2)) continue;
        driven = true;
        high = high || u.irq_out;
    }
    bool level = driven ? high : true;
    if (level == irq_level[irq]) return;
    irq_level[irq] = level;
    pic_set_line(irq, level);
}

void update_irq(Uart& u) {
    u.irq_out = u.present && (line_status_pending(u) || rx_pending(u) || thre_pending(u) || modem_status_pending(u));
    update_line(u.irq);
}

// The peer sees DTR and RTS (inactive in loopback) and the break.
void update_outputs(Uart& u) {
    bool dtr = !loopback(u) && (u.mcr & UART_MCR_DTR);
    bool rts = !loopback(u) && (u.mcr & UART_MCR_RTS);
    bool brk = u.lcr & UART_LCR_BREAK;
    if (dtr == u.line_dtr && rts == u.line_rts && brk == u.line_break) return;
    u.line_dtr = dtr;
    u.line_rts = rts;
    u.line_break = brk;
    if (u.peer) u.peer->control_changed(dtr, rts, brk);
}

void start_transmitter(Uart& u) {
    u.tsr = u.thr;
    u.thr_full = false;
    u.tsr_busy = true;
    u.tsr_done = u.quirks.transmitter_stuck ? NO_EVENT : now_us() + char_us(u);
    if (u.quirks.thre_sources_lost > 0)
        --u.quirks.thre_sources_lost;
    else
        u.thre_interrupt = true;
}

// A byte from the line that comes due while RBR holds one the program had
// no time to read waits on the line (a real peer cannot send faster than
// the program runs); the time it comes in then, or 0 when it comes in now.
// The program can first see the byte in RBR when it was filled, or at the
// end of the catch-up to the host clock it was filled in (the program does
// not run in a catch-up: a polling loop cannot poll, and with interrupts off
// none is taken). Only a program that has run for a character time after
// that and still not read overruns, as on the chip; a byte that comes due
// in a catch-up before then waits until one character time after it.
uint64_t rx_held_until(const Uart& u, uint64_t due) {
    if (!u.data_ready) return 0;
    uint64_t seen = u.rbr_jump_end ? u.rbr_jump_end : u.rbr_at;
    uint64_t from, to;
    if (timeline_jump(from, to) && from < seen + char_us(u)) return to + char_us(u);
    if (u.rbr_jump_end && due < seen + char_us(u)) return seen + char_us(u);
    return 0;
}

void receive(Uart& u, uint8_t byte) {
    uint64_t from, to;
    u.rbr_at = now_us();
    u.rbr_jump_end = timeline_jump(from, to) ? to : 0;
    ++u.stats.received;
    if (u.fifo_on) {
        if (u.rx_fifo.size() < FIFO_SIZE) {
            u.rx_fifo.push_back(byte);
        } else {
            u.lsr_errors |= UART_LSR_OE;
            ++u.stats.overruns;
        }
        u.data_ready = true;
        return;
    }
    if (u.data_ready) {  // not read in time: the character in the holding register is lost
        u.lsr_errors |= UART_LSR_OE;
        ++u.stats.overruns;
    }
    u.rbr = byte;
    u.data_ready = true;
}

void schedule_receiver(Uart& u) {
    if (u.rx_done == NO_EVENT && !u.rx_queue.empty()) u.rx_done = now_us() + char_us(u);
}

void run_until(Uart& u, uint64_t time) {
    for (;;) {
        uint64_t next = u.tsr_done < u.rx_done ? u.tsr_done : u.rx_done;
        if (next > time) break;
        if (next == u.tsr_done) {
            uint8_t byte = u.tsr;
            u.tsr_busy = false;
            u.tsr_done = NO_EVENT;
            ++u.stats.transmitted;
            if (u.thr_full) start_transmitter(u);
            if (loopback(u)) receive(u, byte);
            else if (u.peer && !(u.lcr & UART_LCR_BREAK)) u.peer->from_uart(byte);
        } else if (uint64_t held = loopback(u) ? 0 : rx_held_until(u, next)) {
            u.rx_done = held;
        } else {
            uint8_t byte = u.rx_queue.front();
            u.rx_queue.pop_front();
            u.rx_done = NO_EVENT;
            if (!loopback(u)) receive(u, byte);  // in loopback the line input is cut off
            if (!u.rx_queue.empty()) u.rx_done = next + char_us(u);
        }
        update_irq(u);
    }
}

uint8_t iir_read(Uart& u) {
    if (line_status_pending(u)) return UART_IIR_LINE;
    if (rx_pending(u)) return UART_IIR_RDA;
    if (thre_pending(u)) {
        u.thre_interrupt = false;  // reading IIR with this source shown clears it
        return UART_IIR_THRE;
    }
    if (modem_status_pending(u)) return UART_IIR_MODEM;
    return UART_IIR_NONE;
}

uint8_t lsr_value(const Uart& u) {
    uint8_t lsr = u.lsr_errors;
    if (u.data_ready) lsr |= UART_LSR_DR;
    if (!u.thr_full) lsr |= UART_LSR_THRE;
    if (!u.thr_full && !u.tsr_busy) lsr |= UART_LSR_TEMT;
    return lsr;
}

uint8_t register_read(Uart& u, uint8_t offset) {
    bool dlab = u.lcr & UART_LCR_DLAB;
    switch (offset) {
    case UART_RBR:
        if (dlab) return u.dll;
        if (u.fifo_on) {
            if (u.rx_fifo.empty()) return u.rbr;
            u.rbr = u.rx_fifo.front();
            u.rx_fifo.pop_front();
            u.data_ready = !u.rx_fifo.empty();
            return u.rbr;
        }
        u.data_ready = false;
        return u.rbr;
    case UART_IER: return dlab ? u.dlm : u.ier;
    case UART_IIR:
        if (u.quirks.iir_stuck) return u.quirks.iir_value;
        return (uint8_t)(iir_read(u) | (u.fifo_on ? UART_IIR_FIFO : 0));
    case UART_LCR: return u.lcr;
    case UART_MCR: return u.mcr;
    case UART_LSR: {
        uint8_t lsr = lsr_value(u);
        u.lsr_errors = 0;
        return lsr;
    }
    case UART_MSR: {
        update_status(u);
        uint8_t msr = u.msr_lines | u.msr_delta;
        u.msr_delta = 0;
        return msr;
    }
    default: return u.scr;
    }
}

void register_write(Uart& u, uint8_t offset, uint8_t value) {
    bool dlab = u.lcr & UART_LCR_DLAB;
    switch (offset) {
    case UART_THR:
        if (dlab) {
            u.dll = value;
            break;
        }
        if (u.thr_full) ++u.stats.thr_overwritten;
        u.thr = value;
        u.thr_full = true;
        u.thre_interrupt = false;
        if (!u.tsr_busy) start_transmitter(u);
        break;
    case UART_IER:
        if (dlab) {
            u.dlm = value;
            break;
        }
        // Enabling the THRE source while the holding register is empty raises it.
        if (!(u.ier & UART_IER_THRE) && (value & UART_IER_THRE) && !u.thr_full) u.thre_interrupt = true;
        u.ier = value & 0x0F;
        break;
    case UART_FCR: {  // a 16550: its receive FIFO (the transmitter is modelled without one)
        bool on = value & UART_FCR_ENABLE;
        if (on != u.fifo_on || (value & UART_FCR_CLEAR_RX)) {  // switching it on or off empties it too
            u.rx_fifo.clear();
            if (u.fifo_on) u.data_ready = false;
        }
        u.fifo_on = on;
        break;
    }
    case UART_LCR: u.lcr = value; break;
    case UART_MCR:
        u.mcr = value & 0x1F;
        update_status(u);
        break;
    case UART_LSR:
    case UART_MSR: break;  // read-only here
    default: u.scr = value; break;
    }
    update_outputs(u);
}

void log_access(const Uart& u, const UartAccess& access) {
    std::vector<UartAccess>& log = uart_log[&u - uarts];
    if (log.size() < LOG_LIMIT) log.push_back(access);
}

Uart* uart_at(uint16_t port) {
    for (Uart& u : uarts)
        if (u.present && port >= u.base && port < u.base + UART_REGISTERS) return &u;
    return nullptr;
}

uint8_t port_in(uint16_t port) {
    Uart* u = uart_at(port);
    if (!u) return empty_bus_read();
    uint8_t offset = (uint8_t)(port - u->base);
    bool dlab = u->lcr & UART_LCR_DLAB;
    uint8_t value = register_read(*u, offset);
    // A routine that reads IIR again and again while a source stays shown
    // would hold a real PC for ever: fail the test instead.
    if (offset == UART_IIR && u->quirks.iir_stuck && ++u->stuck_reads > SPIN_LIMIT)
        throw std::logic_error("IIR that never reads 'nothing pending' read without a bound");
    if (offset == UART_IIR && value != UART_IIR_NONE && value == u->last_iir) {
        if (++u->iir_repeats > SPIN_LIMIT) throw std::logic_error("IIR read in a loop without serving its source");
    } else {
        u->iir_repeats = 0;
    }
    u->last_iir = offset == UART_IIR ? value : 0xFF;
    log_access(*u, UartAccess{false, offset, value, dlab, now_us()});
    update_irq(*u);
    return value;
}

void port_out(uint16_t port, uint8_t value) {
    Uart* u = uart_at(port);
    if (!u) return;
    uint8_t offset = (uint8_t)(port - u->base);
    log_access(*u, UartAccess{true, offset, value, (u->lcr & UART_LCR_DLAB) != 0, now_us()});
    u->last_iir = 0xFF;
    register_write(*u, offset, value);
    update_irq(*u);
}

void attach(uint16_t base) { attach_ports(base, UART_REGISTERS, PortDevice{port_in, port_out}); }

Uart& uart(int com) { return uarts[(com - 1) & 3]; }

}  // namespace

void reset_uarts() {
    for (bool& level : irq_level) level = true;  // nothing drives them yet
    for (int i = 0; i < 4; ++i) {
        uarts[i] = Uart{};
        uarts[i].present = true;
        uarts[i].base = PC_COM_CHANNELS[i].base;
        uarts[i].irq = PC_COM_CHANNELS[i].irq;
        uarts[i].lcr = 0x03;
        uarts[i].tsr_done = uarts[i].rx_done = NO_EVENT;
        uart_log[i].clear();
        attach(PC_COM_CHANNELS[i].base);
    }
}

void reset_serial_devices() {
    reset_timeline();
    reset_pic();
    reset_uarts();
}

uint64_t uart_next_event() {
    uint64_t next = NO_EVENT;
    for (const Uart& u : uarts) {
        if (u.tsr_done < next) next = u.tsr_done;
        if (u.rx_done < next) next = u.rx_done;
    }
    return next;
}

void uart_run_until(uint64_t time) {
    for (Uart& u : uarts) run_until(u, time);
}

void uart_peers_advance(uint64_t time) {
    for (Uart& u : uarts) {
        if (!u.peer) continue;
        u.peer->advance(time);
        update_status(u);
        update_irq(u);
    }
}

void attach_line_peer(int com, LinePeer* peer) { uart(com).peer = peer; }

void line_to_uart(int com, const uint8_t* data, size_t count) {
    Uart& u = uart(com);
    u.rx_queue.insert(u.rx_queue.end(), data, data + count);
    schedule_receiver(u);
}

void uart_place(int com, uint16_t base, uint8_t irq) {
    Uart& u = uart(com);
    uint8_t old_irq = u.irq;
    u.present = true;
    u.base = base;
    u.irq = irq;
    attach(base);
    update_irq(u);
    update_line(old_irq);
}

void uart_remove(int com) {
    Uart& u = uart(com);
    u.present = false;
    update_irq(u);
}

void uart_set_quirks(int com, const UartQuirks& quirks) {
    Uart& u = uart(com);
    u.quirks = quirks;
    u.stuck_reads = 0;
    if (quirks.transmitter_stuck && u.tsr_busy) u.tsr_done = NO_EVENT;
    update_irq(u);
}

UartRegisters uart_registers(int com) {
    const Uart& u = uart(com);
    return UartRegisters{u.ier, u.lcr, u.mcr, lsr_value(u), (uint8_t)(u.msr_lines | u.msr_delta), u.scr,
                         (uint16_t)(u.dll | u.dlm << 8), u.irq_out && (u.mcr & UART_MCR_OUT2), u.fifo_on,
                         (uint8_t)u.rx_fifo.size()};
}

UartStats uart_stats(int com) { return uart(com).stats; }
size_t uart_rx_pending(int com) { return uart(com).rx_queue.size(); }

std::string uart_log_text(const std::vector<UartAccess>& log) {
    std::string text;
    char item[16];
    for (const UartAccess& a : log) {
        snprintf(item, sizeof item, "%s%c%u=%02X", text.empty() ? "" : " ", a.write ? 'W' : 'R', a.offset, a.value);
        text += item;
    }
    return text;
}

}  // namespace sim
