// The interrupt routine and the two rings: com_isr moves bytes between the
// open channel's UART and the rings; com_putc and com_getc are the main
// line's ends of them. The receive ring is guarded by XOFF at 3096 unread
// bytes and XON when read down to 1000.
#include "platform/pic.h"
#include "platform/uart.h"
#include "serial/serial.h"

ComRings com_rings;
volatile uint16_t rx_head;
volatile uint16_t rx_tail;
volatile uint16_t rx_count;
volatile uint16_t tx_head;
volatile uint16_t tx_tail;
volatile uint16_t tx_count;
volatile uint16_t tx_idle = 1;
volatile uint16_t xoff_sent;
volatile uint16_t tx_priority;

namespace {

// The holding register is empty: the byte that goes first (an XOFF or XON
// of our own), else the next of the ring, else the transmitter is idle.
__attribute__((always_inline)) inline void transmit_next(uint16_t base) {
    uint16_t priority = tx_priority;
    if (priority) {
        port_out8((uint16_t)(base + UART_THR), (uint8_t)priority);
        tx_priority = 0;
    } else if (tx_count) {
        uint16_t tail = tx_tail;
        port_out8((uint16_t)(base + UART_THR), com_rings.tx_ring[tail]);
        tx_tail = (uint16_t)((tail + 1) & COM_RING_MASK);
        tx_count = (uint16_t)(tx_count - 1);
    } else {
        tx_idle = 1;
    }
}

// Serves every source the UART at `base` reports, until it reports none, so
// that its interrupt line is low again (the 8259 reacts to edges, and a line
// left high gives no further interrupt), or until ISR_PASS_LIMIT passes have
// gone by. This is the path of every received byte: keep it short. Inlined
// into com_isr, which calls nothing (mk/isr_check.sh), and into the main
// line's com_poll.
__attribute__((always_inline)) inline void serve(uint16_t base) {
    uint16_t passes = ISR_PASS_LIMIT;
    uint8_t iir;
    while (!((iir = port_in8((uint16_t)(base + UART_IIR))) & UART_IIR_NONE)) {
        iir &= UART_IIR_ID;
        if (iir == UART_IIR_RDA) {
            uint8_t byte = port_in8((uint16_t)(base + UART_RBR));
            uint16_t count = rx_count;
            if (count != COM_RING_SIZE) {  // else the ring is full: the byte is lost
                uint16_t head = rx_head;
                com_rings.rx_ring[head] = byte;
                rx_head = (uint16_t)((head + 1) & COM_RING_MASK);
                rx_count = ++count;
                if (count == RX_XOFF_LEVEL && !xoff_sent) {
                    if (tx_idle) {
                        port_out8((uint16_t)(base + UART_THR), XOFF);
                        tx_idle = 0;
                    } else {
                        tx_priority = XOFF;  // ahead of the ring at the next transmit-empty interrupt
                    }
                    xoff_sent = 1;
                }
            }
        } else if (iir == UART_IIR_THRE) {
            transmit_next(base);
        } else {
            // Line or modem status: never enabled, but some UARTs report
            // them anyway; reading LSR or MSR clears them.
            port_in8((uint16_t)(base + (iir == UART_IIR_LINE ? UART_LSR : UART_MSR)));
        }
        if (--passes == 0) break;  // not a UART, or a broken one
    }
}

// What the watchdog saw at its last look: the tick, and where the rings'
// interrupt-side indices stood after it.
uint32_t watchdog_tick;
uint16_t watchdog_rx_head;
uint16_t watchdog_tx_tail;

}  // namespace

uint8_t com_isr() {
    uint16_t base = com_isr_base;
    if (!base) return 0;  // no channel open: only end the interrupt
    serve(base);
    // On an IRQ another device uses too, its handler sees every interrupt
    // as well: the line may have been raised by both at once, and an edge
    // that both raised comes only once.
    return com_isr_chain;
}

void com_poll() {
    if (com_isr_base) serve(com_isr_base);
}

// Each direction on its own: a received byte waits while the receive side
// has not moved since the last look, or an empty holding register with
// bytes due while the transmit side has not (bytes arriving all the while
// say nothing about a transmit-empty interrupt that was lost). What the
// rescue itself moves is not counted as the interrupt routine's work, so
// the next look, if the interrupts are still missing, serves again; what
// moved between two looks did so by interrupt (com_irq_unheard).
void com_watchdog(uint32_t now) {
    if (!com_isr_base || (int32_t)(now - watchdog_tick) < WATCHDOG_TICKS) return;
    watchdog_tick = now;
    uint16_t base = com_isr_base;
    if (rx_head != watchdog_rx_head || tx_tail != watchdog_tx_tail) com_isr_moved = 1;
    uint8_t lsr = port_in8((uint16_t)(base + UART_LSR));
    bool rx_due = (lsr & UART_LSR_DR) && rx_head == watchdog_rx_head;
    bool tx_due = (lsr & UART_LSR_THRE) && !tx_idle && tx_tail == watchdog_tx_tail;
    if (rx_due || tx_due) {
        ++com_watchdog_rescues;
        uint16_t head = rx_head;
        cpu_cli();
        com_poll();
        if (rx_head != head) com_watchdog_heard = 1;
        // Every source served, and still an empty holding register the UART
        // never reported (a clone that loses a transmit-empty source):
        // nothing would send the rest of the ring, so send it on as the
        // source would.
        if ((port_in8((uint16_t)(base + UART_LSR)) & UART_LSR_THRE) && !tx_idle) transmit_next(base);
        cpu_sti();
    }
    watchdog_rx_head = rx_head;
    watchdog_tx_tail = tx_tail;
}

void com_watchdog_start() {
    com_watchdog_rescues = 0;
    com_watchdog_heard = 0;
    com_isr_moved = 0;
    watchdog_rx_head = rx_head;
    watchdog_tx_tail = tx_tail;
}

void com_flush() {
    rx_head = rx_tail = rx_count = 0;
    tx_head = tx_tail = tx_count = 0;
    tx_idle = 1;
    xoff_sent = 0;
    tx_priority = 0;
}

int16_t com_putc(int16_t byte) {
    uint32_t start = ticks_now();
    cpu_cli();
    for (;;) {
        // Tested again after every wait: the ring may have drained completely
        // meanwhile, and a byte queued behind an idle transmitter would stay.
        if (tx_idle) {
            port_out8((uint16_t)(com_port_base() + UART_THR), (uint8_t)byte);
            tx_idle = 0;
            cpu_sti();
            return 1;
        }
        if (tx_count != COM_RING_SIZE) break;
        cpu_sti();  // only com_isr can free a slot
        while (tx_count == COM_RING_SIZE) {
            if ((int32_t)ticks_since(start) > TX_WAIT_TICKS) return 0;
        }
        cpu_cli();
    }
    uint16_t head = tx_head;
    com_rings.tx_ring[head] = (uint8_t)byte;
    tx_head = (uint16_t)((head + 1) & COM_RING_MASK);
    tx_count = (uint16_t)(tx_count + 1);
    cpu_sti();
    return 1;
}

int16_t com_getc() {
    if (rx_count == 0) return -1;
    uint16_t tail = rx_tail;
    uint8_t byte = com_rings.rx_ring[tail];
    rx_tail = (uint16_t)((tail + 1) & COM_RING_MASK);
    cpu_cli();
    uint16_t count = (uint16_t)(rx_count - 1);
    rx_count = count;
    cpu_sti();
    if (count == RX_XON_LEVEL && xoff_sent) {
        com_putc(XON);  // behind whatever is queued; its result is not examined
        xoff_sent = 0;
    }
    return byte;
}

int16_t com_rx_empty() { return rx_count == 0 ? 1 : 0; }
