// A DOS test program of the serial driver, for runs in DOSBox against its
// emulated modem and its null-modem wire. It uses COM1 through the driver
// (or, for comparison, a polling loop without it) and writes what happened
// to COMTEST.TXT in the current directory: one "name value" line each.
//
//   COMTEST AT            "AT" and CR to the modem; "OK" must come back
//   COMTEST ECHO n        send "G", then receive n bytes at 115200 bps and send
//                         each back
//   COMTEST RATE ticks    receive at 115200 bps for `ticks` with a polling
//                         loop, then as long through the driver; the peer
//                         sends a counting pattern (0, 1, ... 255, 0 ...)
//                         from the "G" the program sends first
//
// Every report has the 8259 mask and the channel's vector before the open
// and after the close. Exit status 0 when the test's condition held, 1 when
// it did not, 2 for a bad command line.
#include <string.h>
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/pic.h"
#include "platform/uart.h"
#include "serial/serial.h"

namespace {

enum : int32_t {
    LINE_SPEED = 115200,
    REPLY_TICKS = 55,        // the modem's answer: 3 s
    QUIET_TICKS = 182,       // an echo run ends after 10 s without a byte
    LINGER_TICKS = 18,       // after the close
};

int16_t report = -1;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    int16_t length = str_vformat(line, sizeof line - 2, format, args);
    va_end(args);
    line[length++] = '\r';
    line[length++] = '\n';
    if (report < 0) return;
    dos_write(report, line, (uint16_t)length);
    dos_commit(report);  // on the host's disk even if the run is cut short
}

uint8_t vector_of_com1() { return (uint8_t)(PIC_IRQ_BASE_VECTOR + com_irq[0]); }

void note_state(const char* when) {
    FarAddr v = dos_get_vector(vector_of_com1());
    note("mask-%s %02X", when, port_in8(PIC1_DATA));
    note("vector-%s %04X:%04X", when, v.seg, v.off);
}

uint32_t parse_number(const char* p) {
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (uint32_t)(*p++ - '0');
    return n;
}

bool open_line() {
    note_state("before");
    return com_open(1) && com_set_line(LINE_SPEED, 8, 1, PARITY_NONE);
}

// Close, dropping DTR; then give DOSBox a second to pass the last bytes to
// its socket before the run ends (it sends them in batches).
void close_line() {
    com_close(0);
    note_state("after");
    uint32_t start = ticks_now();
    while ((int32_t)(ticks_now() - start) <= LINGER_TICKS) {
    }
}

// "AT" CR to the modem; collect what comes back for 3 s and look for OK.
int run_at() {
    if (!open_line()) return 1;
    for (const char* p = "AT\r"; *p; ++p) com_putc(*p);
    char reply[64];
    uint16_t length = 0;
    uint32_t start = ticks_now();
    while ((int32_t)(ticks_now() - start) <= REPLY_TICKS) {
        int16_t c = com_getc();
        if (c >= 0 && length < sizeof reply - 1) reply[length++] = (char)c;
    }
    reply[length] = '\0';
    close_line();
    char hex[3 * sizeof reply];
    for (uint16_t i = 0; i < length; ++i) str_format(hex + 3 * i, 4, "%02X ", (uint8_t)reply[i]);
    hex[length ? 3 * length - 1 : 0] = '\0';
    note("received %u", length);
    note("bytes %s", hex);
    bool ok = false;
    for (uint16_t i = 0; i + 1 < length; ++i)
        if (reply[i] == 'O' && reply[i + 1] == 'K') ok = true;
    note("ok %d", ok ? 1 : 0);
    return ok ? 0 : 1;
}

// Receive `total` bytes and send each back as it comes.
int run_echo(uint32_t total) {
    if (!open_line()) return 1;
    com_putc('G');  // the peer starts sending
    uint32_t count = 0, failed = 0;
    uint32_t start = ticks_now(), last = start;
    while (count < total && (int32_t)(ticks_now() - last) <= QUIET_TICKS) {
        int16_t c = com_getc();
        if (c < 0) continue;
        if (!com_putc(c)) ++failed;
        ++count;
        last = ticks_now();
    }
    uint32_t took = ticks_now() - start;
    close_line();
    note("received %lu", (unsigned long)count);
    note("ticks %lu", (unsigned long)took);
    note("putc-failed %lu", (unsigned long)failed);
    return count == total && failed == 0 ? 0 : 1;
}

// Bytes of the counting pattern and breaks in it, for one receiver.
struct Tally {
    uint32_t bytes = 0, breaks = 0;
    int16_t last = -1;
    void take(uint8_t b) {
        if (last >= 0 && b != (uint8_t)(last + 1)) ++breaks;
        last = b;
        ++bytes;
    }
};

// The same wire read by a tight polling loop, then through the driver, each
// for `ticks`, starting on a tick edge.
int run_rate(uint32_t ticks) {
    uint16_t base = (uint16_t)com_base[0];
    note_state("before");
    com_set_line(LINE_SPEED, 8, 1, PARITY_NONE);
    port_out8((uint16_t)(base + UART_IER), 0);
    port_out8((uint16_t)(base + UART_MCR), UART_MCR_DTR | UART_MCR_RTS);
    port_out8((uint16_t)(base + UART_THR), 'G');  // the peer starts sending
    Tally poll;
    uint32_t edge = ticks_now();
    while (ticks_now() == edge) {
    }
    uint32_t start = ticks_now();
    while (ticks_now() - start < ticks) {
        if (port_in8((uint16_t)(base + UART_LSR)) & UART_LSR_DR) poll.take(port_in8((uint16_t)(base + UART_RBR)));
    }
    if (!com_open(1) || !com_set_line(LINE_SPEED, 8, 1, PARITY_NONE)) return 1;
    Tally driver;
    edge = ticks_now();
    while (ticks_now() == edge) {
        com_getc();
    }
    while (com_getc() >= 0) {
    }
    start = ticks_now();
    uint16_t peak = 0;
    while (ticks_now() - start < ticks) {
        uint16_t waiting = rx_count;
        if (waiting > peak) peak = waiting;
        int16_t c = com_getc();
        if (c >= 0) driver.take((uint8_t)c);
    }
    close_line();
    note("ticks %lu", (unsigned long)ticks);
    note("poll-bytes %lu", (unsigned long)poll.bytes);
    note("poll-breaks %lu", (unsigned long)poll.breaks);
    note("driver-bytes %lu", (unsigned long)driver.bytes);
    note("driver-breaks %lu", (unsigned long)driver.breaks);
    note("driver-peak %u", peak);
    return driver.breaks == 0 ? 0 : 1;
}

}  // namespace

int main() {
    char tail[128];
    dos_command_tail(tail, sizeof tail);
    const char* p = tail;
    while (*p == ' ') ++p;
    report = dos_create("COMTEST.TXT", DOS_ATTR_NORMAL);
    int status = 2;
    if (strncmp(p, "AT", 2) == 0) status = run_at();
    else if (strncmp(p, "ECHO ", 5) == 0) status = run_echo(parse_number(p + 5));
    else if (strncmp(p, "RATE ", 5) == 0) status = run_rate(parse_number(p + 5));
    note("status %d", status);
    if (report >= 0) dos_close(report);
    return status;
}
