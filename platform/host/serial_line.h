// The line side of the simulated serial channels.
//
// A simulated UART (COM1-COM4 of the simulated PC) is wired to at most one
// peer: a test script, a modem model, or a bridge to a real connection. The
// UART model calls the peer when a byte has left its transmitter and when its
// modem-control or break outputs change; the peer sends bytes back through
// line_to_uart, and they enter the receiver one per character time at the
// programmed speed, on the simulated timeline.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace sim {

// Modem-status inputs of a UART, as its modem status register shows them.
constexpr uint8_t LINE_CTS = 0x10;
constexpr uint8_t LINE_DSR = 0x20;
constexpr uint8_t LINE_RI = 0x40;
constexpr uint8_t LINE_DCD = 0x80;

struct LinePeer {
    virtual ~LinePeer() = default;
    // A byte the UART has put on the line (its last stop bit is out).
    virtual void from_uart(uint8_t byte) = 0;
    // The UART's DTR, RTS or break output changed.
    virtual void control_changed(bool dtr, bool rts, bool brk) { (void)dtr, (void)rts, (void)brk; }
    // Simulated time has moved on to `now_us` microseconds; the peer may answer.
    virtual void advance(uint64_t now_us) { (void)now_us; }
    // The modem-status inputs it drives (LINE_* bits).
    virtual uint8_t status_lines() { return LINE_CTS | LINE_DSR; }
};

// Wire `peer` to channel `com` (1-4); nullptr leaves the line unconnected.
void attach_line_peer(int com, LinePeer* peer);
// Queue bytes for channel `com`'s receiver.
void line_to_uart(int com, const uint8_t* data, size_t count);
// The simulated timeline, in microseconds since the machine's reset.
uint64_t now_us();

}  // namespace sim
