// The serial driver: one COM channel at a time, driven through its
// 8250/16450/16550 UART and the master 8259, with a 4096-byte receive ring
// and a 4096-byte transmit ring filled and emptied by the interrupt routine.
//
// The launcher's session start is the only user: com_set_port, com_open,
// com_set_line, traffic through com_putc and com_getc, then com_break and
// com_close(0) to hang up, or com_close(1) to leave the live line to another
// program. The driver protects its own receive ring with XOFF and XON; it
// never obeys them from the peer and does no RTS/CTS handshaking. Every wait
// is a busy-wait on ticks_now with a named limit; nothing sleeps.
//
// The main line and com_isr share the rings, the counts and three flags. The
// main line reads the 16-bit counts without disabling interrupts (one
// instruction each) and disables them only around its count updates and the
// transmitter-idle test.
#pragma once
#include <stdint.h>
#include "platform/cpu.h"
#include "platform/uart.h"

enum : int16_t {
    PARITY_NONE = 100,
    PARITY_EVEN = 101,
    PARITY_ODD = 102,
    PARITY_MARK = 103,
    PARITY_SPACE = 104,
};

enum : uint16_t {
    COM_CHANNELS = 4,
    COM_RING_SIZE = 4096,
    COM_RING_MASK = COM_RING_SIZE - 1,
    RX_XOFF_LEVEL = COM_RING_SIZE - 1000,  // 3096 unread bytes: tell the peer to stop
    RX_XON_LEVEL = 1000,                   // read down to 1000: tell it to go on
    // Passes of com_isr's loop in one entry, at most. A UART has served all
    // it reports within a few passes (one transmit-empty source, and one
    // pass for each received byte, at most 16 in a 16550A's FIFO; a pass
    // takes microseconds, a byte at 115200 bps 87). A device at the base
    // that is not a UART (video cards decode 2E8h) may never read "nothing
    // pending", and the loop would hold
    // the PC with interrupts off for ever. 256 passes are some 6,200
    // instructions and 512 port reads: a few milliseconds on a slow 386, well
    // inside one timer tick, so not even a tick is lost.
    ISR_PASS_LIMIT = 256,
};

// The watchdog (com_watchdog): an open channel whose UART shows a received
// byte, or an empty transmitter with bytes due, while the interrupt routine
// has moved nothing for this many ticks is served from the main line. An
// 8259 edge that never came (a UART that drops an interrupt, a source left
// up by the loop's bound) would otherwise stop all traffic for good.
enum : int32_t { WATCHDOG_TICKS = 2 };

enum : uint8_t {
    XON = 0x11,
    XOFF = 0x13,
};

// Time limits, in BIOS ticks (about 18.2 a second).
enum : int32_t {
    TX_WAIT_TICKS = 95,       // com_putc: transmit ring full
    CLOSE_DRAIN_TICKS = 190,  // com_close: transmit ring to empty
    CLOSE_WIRE_TICKS = 19,    // com_close: last byte off the wire
    BREAK_TICKS = UART_BREAK_TICKS,  // com_break: break, then quiet line
};

// Limits of com_set_port and com_set_line.
enum : int32_t {
    COM_BASE_MIN = 0x100,
    COM_BASE_MAX = 0x400,
    COM_IRQ_MIN = 2,
    COM_IRQ_MAX = 7,
    COM_SPEED_MIN = 150,
    COM_SPEED_MAX = 115200,
};

// ---- Channels and the open channel -------------------------------------------

extern int16_t com_base[COM_CHANNELS];  // I/O base of COM1..COM4
extern int16_t com_irq[COM_CHANNELS];   // IRQ of COM1..COM4
extern int16_t active_channel;          // 1..4, the channel com_open last took
extern uint8_t com_open_irq;            // the IRQ com_open hooked (com_irq may change meanwhile)
extern FarAddr saved_vector;            // vector 8 + IRQ as com_open found it
extern uint8_t saved_mask_bit;          // the IRQ's bit of the 8259 mask as com_open found it
extern uint8_t com_slave_mask_bit;      // IRQ 9's bit of the AT's slave mask, for IRQ 2
extern int16_t com_hooked;              // nonzero from com_open to com_close
// Nonzero when another program's handler may serve a device on the IRQ: it
// was unmasked at open and its vector leads neither into the BIOS ROM nor
// into memory no program holds. com_isr then has every interrupt go on to
// that handler after serving its own UART (the entry stub unmasks the IRQ
// again should that handler mask it, as the AT BIOS's default at the end of
// DOS's STACKS= chain does), and com_close gives that handler one call, so
// that nothing its device raised meanwhile goes unseen.
extern uint8_t com_isr_chain;
// Nonzero when the vector found at open leads into a free memory block or
// into the launcher's own (a program that ended and left it): never called,
// and put back by com_close with the IRQ masked.
extern uint8_t com_vector_dangling;
extern uint16_t com_watchdog_rescues;   // looks of the watchdog that served the UART since com_open
// Since com_open: nonzero once the watchdog has found the rings moved
// between two of its looks (by com_isr, as nothing else moves them); nonzero
// once a look of its own has received bytes.
extern uint8_t com_isr_moved;
extern uint8_t com_watchdog_heard;
// The open channel's I/O base, com_base[active_channel - 1] as com_open
// found it, for com_isr, which then needs no table look-up or channel check
// on the path of every received byte; 0 while no channel is open (the
// routine then only ends the interrupt).
extern uint16_t com_isr_base;
// The I/O base the driver works on: while open, the one com_open hooked
// (com_set_port may have changed the table since); while closed, the
// active channel's in the table.
inline uint16_t com_port_base() { return com_isr_base ? com_isr_base : (uint16_t)com_base[active_channel - 1]; }

// ---- Rings and flow control ------------------------------------------------------

struct ComRings {
    uint8_t rx_ring[COM_RING_SIZE];  // received bytes, filled by com_isr
    uint8_t tx_ring[COM_RING_SIZE];  // bytes to send, filled by com_putc
};
static_assert(sizeof(ComRings) == 8192, "the two rings are one 8192-byte block, receive ring first");
extern ComRings com_rings;

extern volatile uint16_t rx_head;      // where com_isr stores the next received byte
extern volatile uint16_t rx_tail;      // where com_getc takes the next byte
extern volatile uint16_t rx_count;     // bytes in the receive ring, 0..4096
extern volatile uint16_t tx_head;      // where com_putc stores the next byte
extern volatile uint16_t tx_tail;      // where com_isr takes the next byte to send
extern volatile uint16_t tx_count;     // bytes in the transmit ring, 0..4096
extern volatile uint16_t tx_idle;      // nonzero: no transmit-empty interrupt is due
extern volatile uint16_t xoff_sent;    // nonzero: XOFF has gone (or is going), XON not yet
extern volatile uint16_t tx_priority;  // flow-control byte to send ahead of the ring; 0: none

// ---- Operations ---------------------------------------------------------------------

// The BIOS tick count, made monotonic: it goes on counting across midnight.
uint32_t ticks_now();
// Ticks since `start`, an earlier ticks_now(); unsigned arithmetic keeps the
// difference right across a wrap of the count's 32 bits.
inline uint32_t ticks_since(uint32_t start) { return ticks_now() - start; }

// Set channel's I/O base and IRQ; ignored unless channel is 1..4, base
// 100h..400h and irq 2..7. On the open channel it takes effect at the next
// com_open: until com_close, the driver keeps to the base and IRQ it hooked.
void com_set_port(int16_t channel, int16_t base, int16_t irq);

// Hook channel's IRQ to com_isr and raise DTR, RTS and OUT2 (for IRQ 2 on
// an AT, where it arrives as the slave's IRQ 9, IRQ 9 is unmasked too).
// Whatever state another program left in the UART is undone first: a
// 16550's FIFO is emptied (and left on, at one byte an interrupt, where IIR
// shows a 16550A's working FIFO: an interrupt that is lost then costs no
// byte of the next 16), the divisor latch deselected before IER is
// written, and the pending sources are served until IIR reads "nothing
// pending" once the interrupt output is on (a source still up then would
// give the 8259 no edge, and no interrupt would ever come). 1 on success, 0
// when the channel is not 1..4 or no UART answers at its base (a port that
// is not there: nothing is hooked or changed, and the probe gives back what
// it wrote). A channel already open is closed first, keeping its line
// (com_close(1)), so that the vector restored at the end is the one found
// before the first open. Each session
// starts with both rings empty and the transmitter idle (com_flush): bytes
// that a port could not send before must not reach a modem ahead of the
// next initialisation command.
int16_t com_open(int16_t channel);

// Program speed (bits per second) and frame. 1 on success; 0 for a speed
// outside 150..115200 (nothing written) or a word length other than 5..8
// (divisor written, DLAB left on).
int16_t com_set_line(int32_t speed, int16_t data_bits, int16_t stop_bits, int16_t parity);

// Drain the transmit ring (190 ticks at most) and the wire (19 ticks), switch
// the FIFO off, unhook the IRQ, leave its mask bit as com_open found it
// (masked when the vector found leads into memory no program holds; IRQ 9's
// bit of the slave too, for IRQ 2 on an AT) and restore the vector;
// keep_line = 0 also drops DTR, RTS and OUT2. keep_line = 1 first queues an
// XON when the driver's XOFF is outstanding, so that the program that takes
// the line over does not inherit a paused peer. Does nothing when no channel
// is open.
void com_close(int16_t keep_line);

// Hold the line at spacing for 3 to 4 ticks, then keep it quiet as long.
void com_break();

// The channel's interrupt routine (entered through irq_entry): serves every
// pending source of the UART (ISR_PASS_LIMIT passes at most). Returns 0 for
// the entry stub to end the interrupt, with a non-specific end of interrupt,
// or on IRQ 7 a specific one for IRQ 7: the 8259 also raises spurious
// requests there without setting the in-service bit, and a non-specific one
// would then end another interrupt's. Returns com_isr_chain, nonzero, to go
// on to the handler found at open, which ends the interrupt itself.
uint8_t com_isr();

// Serve the open channel's UART from the main line as com_isr does (no end
// of interrupt). Called with interrupts disabled.
void com_poll();

// The watchdog, on every reading of the clock (every wait of the driver and
// of its user reads ticks_now): once in WATCHDOG_TICKS it looks, and serves
// the UART (com_poll) when it shows a received byte while the receive side
// has not moved since the last look, or an empty transmitter with bytes due
// while the transmit side has not.
void com_watchdog(uint32_t now);

// The watchdog's state for a session that starts: no rescue yet, nothing
// moved, the rings' indices as they stand. Called by com_open.
void com_watchdog_start();

// Empty both rings and mark the transmitter idle, with no flow-control byte
// due and no XOFF outstanding: the program-start state. Called by com_open
// with interrupts disabled, before the IRQ is hooked.
void com_flush();

// Queue a byte for sending (written at once when the transmitter is idle).
// 1 when sent or queued; 0 when the ring stayed full for 95 ticks from the call.
int16_t com_putc(int16_t byte);

// The next received byte 0..255, or -1 when the receive ring is empty.
int16_t com_getc();

// 1 when the receive ring is empty, else 0.
int16_t com_rx_empty();

// 1 when, since com_open, bytes have come in through the watchdog and not
// one interrupt of the UART has moved a byte: the UART raises another IRQ
// than the one hooked (or none). Else 0.
int16_t com_irq_unheard();

// 1 while the modem reports a carrier (DCD, bit 7 of the modem status
// register of the open channel), else 0.
int16_t com_carrier();

// The modem status register of the open channel (UART_MSR_* bits): DSR and
// CTS show the other side's DTR and RTS on a null-modem cable. Its delta
// bits are cleared by the read; the driver uses no modem-status interrupt.
uint8_t com_modem_status();
