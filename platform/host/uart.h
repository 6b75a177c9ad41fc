// The serial hardware of the simulated PC: four 8250/16550-class UARTs
// (COM1-COM4 at 3F8h/IRQ 4, 2F8h/3, 3E8h/5, 2E8h/7 after sim::reset), the
// master 8259 at ports 20h and 21h, and the simulated timeline they run on.
//
// The UART model keeps the chip's rules: the divisor latch behind DLAB; IER;
// IIR with its priorities (line status, received data, transmit holding
// register empty, modem status), the THRE source cleared by reading IIR or
// writing THR and raised again when the holding register empties or ETBEI
// is enabled while it is empty; a one-byte receive holding register that
// overruns when not read before the next character is complete; LSR THRE and
// TEMT timing at the programmed speed and frame; LCR break; MCR with
// loopback, and OUT2 gating the interrupt output onto the bus: an IRQ line
// that no UART drives floats high, so OUT2 coming on with a source pending
// gives no edge, and UARTs placed on the same IRQ drive it together (high
// while any has a source pending). A 16550's receive FIFO of 16 bytes, on
// while FCR bit 0 is set (emptied by FCR bit 1 and by switching it on or
// off; IIR then reads C0h in bits 6-7); the transmitter has none. Its line
// side is a sim::LinePeer (serial_line.h).
//
// The 8259 keeps a mask register, request and in-service registers and the
// end-of-interrupt commands (a UART on IRQ 2 drives the AT's slave's IRQ 9,
// which reaches the program through the BIOS's redirection to vector 0Ah); a request is raised by a rising edge of an IRQ
// line (and withdrawn when the line drops before it was taken), and delivered
// only while the CPU interrupt flag is set, at the points sim.h names: when
// the program enables interrupts or touches a port, and between the events
// of the timeline while it moves. A test can raise a spurious IRQ 7, which
// the real chip gives when a request vanishes while the CPU acknowledges it.
//
// The timeline counts microseconds. It moves when the program touches a port
// (PORT_ACCESS_US each), when the tick count moves (each BIOS tick is
// 65536 / 1193182 s, and the tick count follows the timeline: after 1800B0h
// ticks it goes back to 0 and sets the midnight flag, as the BIOS does), and
// when a test calls advance_us. In the terminal run it follows the host's
// monotonic clock: it catches up when the program touches a port with
// interrupts enabled (outside a handler) or reads the tick count, and a port
// access elsewhere costs PORT_ACCESS_US as on the simulated clock. A catch-up
// is time in which the program does not run: a line byte that comes due in
// one while RBR holds a byte the program had no time to read waits until one
// character time after it, instead of overrunning.
//
// sim::reset puts every UART back at its place, empty, with no peer wired.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>
#include "platform/host/serial_line.h"

namespace sim {

constexpr uint64_t PORT_ACCESS_US = 1;  // an ISA bus I/O cycle, roughly
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

// Move the timeline on: devices act in order of time, and pending interrupts
// are delivered between their events while the interrupt flag is set.
void advance_us(uint64_t us);
// The time of one BIOS tick at the timeline's resolution, rounded down.
constexpr uint64_t TICK_US = 54925;

// ---- UARTs ------------------------------------------------------------------------

// Defects a UART of the test can be given.
struct UartQuirks {
    bool status_interrupts_always = false;  // reports line and modem status sources even when not enabled
    bool transmitter_stuck = false;         // a byte in the shift register never leaves
    // The next N times the holding register empties, the UART raises no
    // transmit-empty source (some clones lose one): only LSR shows it.
    int thre_sources_lost = 0;
    // IIR always reads iir_value, with no effect (a device at the base that
    // is not a UART). A routine that reads it more than 10,000 times since
    // the quirk was set fails the test instead of holding it for ever.
    bool iir_stuck = false;
    uint8_t iir_value = 0x04;
};

// Put channel com's (1-4) UART at another base and IRQ, or take it off the
// bus (its ports then read FFh like nothing there).
void uart_place(int com, uint16_t base, uint8_t irq);
void uart_remove(int com);
void uart_set_quirks(int com, const UartQuirks& quirks);

// The registers as the chip holds them, read without the side effects of a
// port read.
struct UartRegisters {
    uint8_t ier, lcr, mcr, lsr, msr, scr;
    uint16_t divisor;
    bool irq_line;  // the interrupt output as the bus sees it (OUT2 gated)
    bool fifo_on;
    uint8_t fifo_count;  // received bytes in the FIFO
};
UartRegisters uart_registers(int com);

// Counts since the reset.
struct UartStats {
    uint64_t received = 0;     // characters completed by the receiver
    uint64_t overruns = 0;     // of which overwrote one not yet read
    uint64_t transmitted = 0;  // characters put on the line (or looped back)
    uint64_t thr_overwritten = 0;  // THR written while still full: a byte lost by the program
};
UartStats uart_stats(int com);
// Bytes queued by line_to_uart that have not entered the receiver yet.
size_t uart_rx_pending(int com);

// The accesses the program made to a UART's registers, in order (the first
// 65,536 since the log was last cleared; sim::reset clears it).
struct UartAccess {
    bool write;
    uint8_t offset;  // 0-7
    uint8_t value;   // written, or read
    bool dlab;       // LCR bit 7 at the time
    uint64_t time_us;
};
extern std::vector<UartAccess> uart_log[4];
// Compact text of a log, for test messages: "W3=80 W1=00 R2=C1 ...".
std::string uart_log_text(const std::vector<UartAccess>& log);

// ---- 8259 --------------------------------------------------------------------------

uint8_t pic_mask();
uint8_t pic_slave_mask();  // the AT's slave 8259 (port A1h)
uint8_t pic_requests();    // IRR
uint8_t pic_in_service();  // ISR
// A request that vanishes before the CPU acknowledges it: at the next
// delivery point with the interrupt flag set, the 8259 answers with IRQ 7's
// vector and sets no in-service bit (a spurious IRQ 7).
void pic_raise_spurious();
// End-of-interrupt commands received, and how many found nothing in service.
int pic_eoi_count();
int pic_spurious_eoi_count();
// Interrupts delivered to the program's handlers, per IRQ.
int pic_delivered(int irq);
// The next `count` rising edges of `irq` set no request: interrupts lost
// between a device and the controller.
void pic_drop_edges(uint8_t irq, int count);

// ---- Inside the simulated PC ---------------------------------------------------

void reset_serial_devices();        // from sim::reset
void serial_io_time();              // a port access: the timeline moves
void pic_deliver();                 // deliver pending interrupts (interrupt flag set)
// What the AT BIOS's default handler of a hardware interrupt does (the
// vector of an IRQ nobody claimed): the IRQ in service is masked and ended.
void bios_default_irq_handler();
void pic_set_line(uint8_t irq, bool level);
void timeline_follow_host_clock(uint64_t (*host_clock_us)());  // the terminal run: time is the host's (nullptr: monotonic)
void timeline_catch_up();           // in the terminal run: move on to the host clock
void timeline_to_tick(uint32_t ticks_from_now);  // move on to the n-th tick boundary

}  // namespace sim
