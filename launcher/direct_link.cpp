// The direct link: two launchers on one null-modem cable (or an emulator's
// null-modem wire) with no modem between them. Nothing is sent as a modem
// command; the two meet over the open channel and then start their games
// together.
//
// The meeting. Each side takes a 16-bit name of its own and sends short
// frames, 15 bytes each:
//
//     16h 'V' 'L' KIND FROM(4 hex) TO(4 hex) CHECK(2 hex) CR
//
// KIND is H (hello: here I am, TO is 0000), R (reply: I hear you, TO) or G
// (go: we both hear each other, start). CHECK is the sum of the bytes from
// 'V' to the last digit of TO. A side sends its hello (or, once it has heard
// the other, its reply) once a second and at once whenever DSR comes up (the
// other side's DTR on a cable or wire that carries it). A side that hears a
// hello answers with its reply. A side that gets a reply to its own name
// when it has sent none of its own, or when both have replied and its name
// is the larger, sends the go and is done; the other is done when the go
// arrives. So exactly one go is sent, and only by a side that knows the
// other is in the meeting and stays in it until the go comes; both are done
// within a frame's time of each other.
//
// What a game must not see: frames still on the way when a side is done (a
// reply repeated as the go crossed it). Both sides send nothing more and
// throw away what arrives for a quiet time of half a second and three
// frames, then hand over the line; the game's first byte then is the other
// game's.
//
// What must not pass for a launcher: a modem echoes every frame back, with
// this side's own name in it: frames with a name this side has used are
// never taken as the other's. Two sides that picked the same name (two
// emulators started alike, two machines whose clocks agree) each hear the
// other as an echo; a side that hears its own current name while it knows
// nobody takes a new one, seeded by the passes its wait loop made until the
// echo came (which follow the moment the bytes arrived, not the clock's
// ticks), and remembers the old. A terminal's typing
// and a modem's answers are no frames and are passed over.
#include <string.h>
#include "launcher/session_parts.h"
#include "platform/cpu.h"
#include "platform/pit.h"
#include "serial/serial.h"
#include "settings/settings.h"

namespace {

enum : uint8_t {
    FRAME_LEAD = 0x16,  // SYN: no character a modem or a terminal sends
    FRAME_END = '\r',   // ends a modem's command line, which the frame is not
    KIND_HELLO = 'H',
    KIND_REPLY = 'R',
    KIND_GO = 'G',
};
const char FRAME_MARK[] = "VL";  // with the kind letter, never "AT" or "A/" for a modem

enum : uint16_t {
    FRAME_BYTES = 15,
    FROM_AT = 4,
    TO_AT = 8,
    CHECK_AT = 12,
    NOBODY = 0,
    NAMES_KEPT = 8,  // names this side used, whose echo is still its own
    STRANGERS_COUNTED = 1000,
};

enum : int32_t {
    RESEND_TICKS = 18,              // a hello or a reply once a second
    QUIET_TICKS = 9,                // and three frames' time
    RENAME_PAUSE_TICKS = 2,         // at least, before the hello under a new name
    BITS_PER_BYTE = 10,             // start, 8 data, stop
    TICKS_PER_SECOND_UP = 19,       // frame times rounded up
};

const char MSG_TIMEOUT[] = "Timed out waiting for the other computer";
const char MSG_LOST[] = "The connection was lost before the game started";
// The details fit the box's row beside their message.
const char DETAIL_SILENT[] = "nothing came over the cable";
const char DETAIL_ECHO[] = "echoed back: is it a modem?";
const char DETAIL_STRANGER[] = "not a VSMODEM direct link";
const char DETAIL_LEFT[] = "the other side left";

struct Meeting {
    uint16_t name;                // this side's
    uint16_t used[NAMES_KEPT];    // names taken before, for their echoes
    uint16_t peer;                // the other side's, NOBODY until heard
    bool replied;                 // a reply has gone to peer
    bool done;
    bool sent_go;
    bool heard_echo;              // for the time-out's detail
    bool heard_peer;              // a frame of another launcher came
    uint16_t stranger_bytes;      // received outside valid frames, for it too
    uint8_t frame[FRAME_BYTES];
    uint16_t got;                 // bytes of the frame being gathered
    uint16_t passes;              // of the wait loop, for a new name
    uint32_t last_sent;           // tick of the last hello or reply
    uint32_t resend_ticks;        // from one to the next
};
Meeting meet;

// A name from the clock and the timer's running count, mixed with `salt`;
// never NOBODY and never one used before.
uint16_t new_name(uint16_t salt) {
    port_out8(PIT_COMMAND, PIT_LATCH);  // channel 0's count
    uint16_t count = port_in8(PIT_CHANNEL0);
    count = (uint16_t)(count | port_in8(PIT_CHANNEL0) << 8);
    uint32_t t = ticks_now();
    uint16_t n = (uint16_t)(salt * 31421u + count * 6927u + (uint16_t)t * 40503u + (uint16_t)(t >> 16));
    for (;; n = (uint16_t)(n * 25173u + 13849u)) {
        bool taken = n == NOBODY || n == meet.name;
        for (uint16_t u : meet.used) taken = taken || u == n;
        if (!taken) return n;
    }
}

// A new name, and the next hello soon, 2 to 9 ticks after as the name
// says: a twin that renamed at the same moment sends at another.
void rename() {
    memmove(meet.used + 1, meet.used, sizeof meet.used - sizeof meet.used[0]);
    meet.used[0] = meet.name;
    meet.name = new_name((uint16_t)(meet.name ^ meet.passes));
    meet.last_sent = ticks_now() - meet.resend_ticks + RENAME_PAUSE_TICKS + (meet.name & 7);
}

bool is_own(uint16_t n) {
    if (n == meet.name) return true;
    for (uint16_t u : meet.used)
        if (u == n) return true;
    return false;
}

const char HEX[] = "0123456789ABCDEF";

void put_hex(uint8_t* at, uint16_t value, int16_t digits) {
    for (int16_t i = (int16_t)(digits - 1); i >= 0; --i, value >>= 4) at[i] = (uint8_t)HEX[value & 0xF];
}

// The value of `digits` hex digits, or -1 when one is none.
int32_t get_hex(const uint8_t* at, int16_t digits) {
    int32_t value = 0;
    for (int16_t i = 0; i < digits; ++i) {
        uint8_t c = at[i];
        int16_t digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

uint8_t frame_check(const uint8_t* frame) {
    uint8_t sum = 0;
    for (uint16_t i = 1; i < CHECK_AT; ++i) sum = (uint8_t)(sum + frame[i]);
    return sum;
}

void send_frame(uint8_t kind, uint16_t to) {
    uint8_t f[FRAME_BYTES];
    f[0] = FRAME_LEAD;
    f[1] = (uint8_t)FRAME_MARK[0];
    f[2] = (uint8_t)FRAME_MARK[1];
    f[3] = kind;
    put_hex(f + FROM_AT, meet.name, 4);
    put_hex(f + TO_AT, to, 4);
    put_hex(f + CHECK_AT, frame_check(f), 2);
    f[FRAME_BYTES - 1] = FRAME_END;
    for (uint8_t b : f) com_putc(b);  // a full ring only delays the frame
}

// What this side says while it waits: its hello, or its reply once it has heard the other.
void send_current() {
    if (meet.peer == NOBODY) send_frame(KIND_HELLO, NOBODY);
    else send_frame(KIND_REPLY, meet.peer);
}

void take_frame(uint8_t kind, uint16_t from, uint16_t to) {
    if (is_own(from)) {
        meet.heard_echo = true;
        if (from == meet.name && meet.peer == NOBODY) rename();
        return;
    }
    meet.heard_peer = true;
    if (from != meet.peer) {
        meet.peer = from;
        meet.replied = false;
    }
    bool to_me = to == meet.name;
    if (kind == KIND_GO) {
        meet.done = to_me;  // a go to an older name of this side is another meeting's
        return;
    }
    if (kind == KIND_REPLY && to_me && (!meet.replied || meet.name > from)) {
        send_frame(KIND_GO, from);
        meet.done = meet.sent_go = true;
        return;
    }
    if (!meet.replied) {
        send_frame(KIND_REPLY, from);
        meet.replied = true;
    }
}

// Count bytes that were no frame (up to a bound: a flood does not wrap).
void strangers(uint16_t n) {
    if (meet.stranger_bytes < STRANGERS_COUNTED) meet.stranger_bytes = (uint16_t)(meet.stranger_bytes + n);
}

// Gather a received byte; a whole frame that checks is taken.
void take_byte(uint8_t c) {
    if (c == FRAME_LEAD) meet.got = 0;
    else if (meet.got == 0) {
        strangers(1);  // text, a modem's answer: no frame
        return;
    }
    meet.frame[meet.got++] = c;
    if (meet.got < FRAME_BYTES) return;
    meet.got = 0;
    const uint8_t* f = meet.frame;
    int32_t from = get_hex(f + FROM_AT, 4), to = get_hex(f + TO_AT, 4), check = get_hex(f + CHECK_AT, 2);
    bool kind_known = f[3] == KIND_HELLO || f[3] == KIND_REPLY || f[3] == KIND_GO;
    if (f[1] != (uint8_t)FRAME_MARK[0] || f[2] != (uint8_t)FRAME_MARK[1] || !kind_known || from <= NOBODY ||
        to < 0 || check != frame_check(f) || f[FRAME_BYTES - 1] != FRAME_END) {
        strangers(FRAME_BYTES);
        return;
    }
    take_frame(f[3], (uint16_t)from, (uint16_t)to);
}

bool dsr_up() { return (com_modem_status() & UART_MSR_DSR) != 0; }

// After the meeting: nothing sent, everything received thrown away, for
// `ticks`. 0 when DSR, up as the meeting ended, drops meanwhile: the other
// side has gone.
int16_t quiet(int32_t ticks) {
    bool dsr = dsr_up();
    uint32_t start = ticks_now();
    while (ticks_since(start) < (uint32_t)ticks) {
        com_getc();
        if (dsr && !dsr_up()) return 0;
    }
    return 1;
}

}  // namespace

int16_t direct_ready(SessionMode) { return 1; }

int16_t direct_connect(SessionMode) {
    session_status("Press ESC to abort connection");
    session_status("Waiting for the other computer...");
    session_park_cursor();

    uint32_t limit = session_timeout_ticks();
    int32_t speed = parse_decimal(setting_value(SETTING_COM_SPEED));
    if (speed < COM_SPEED_MIN) speed = COM_SPEED_MIN;  // the channel took it; never 0 here
    int32_t frame_ticks = ((int32_t)FRAME_BYTES * BITS_PER_BYTE * TICKS_PER_SECOND_UP + speed - 1) / speed;

    memset(&meet, 0, sizeof meet);
    meet.resend_ticks = (uint32_t)(RESEND_TICKS + frame_ticks);
    // The first name: the timer's count and the passes until the next tick
    // (where in its tick the choice came) mixed in.
    uint16_t phase = 0;
    for (uint32_t t = ticks_now(); ticks_now() == t; ++phase) {
    }
    meet.name = new_name(phase);
    uint32_t start = ticks_now();
    meet.last_sent = start;
    bool dsr = dsr_up();
    send_current();
    for (; !meet.done; ++meet.passes) {
        if (ticks_since(start) >= limit) {
            if (!session_irq_heard()) return 0;
            // A frame's worth of strangers may be the tail of a frame
            // that was on its way as the port opened. Another launcher's
            // frames that came without a meeting (a wire broken one way, a
            // go lost) get no detail.
            session_fail(MSG_TIMEOUT, meet.heard_peer                       ? nullptr
                                      : meet.heard_echo                     ? DETAIL_ECHO
                                      : meet.stranger_bytes > 2 * FRAME_BYTES ? DETAIL_STRANGER
                                                                             : DETAIL_SILENT);
            return 0;
        }
        if (session_escape()) return session_aborted();
        bool dsr_now = dsr_up();
        if (dsr_now != dsr) {
            // The other side's DTR: up, it has opened its port; down, it has
            // left, and a new meeting begins when it comes back.
            if (!dsr_now) meet.peer = NOBODY, meet.replied = false;
            else meet.last_sent = ticks_now() - meet.resend_ticks;  // a frame at once
            dsr = dsr_now;
        }
        if (ticks_since(meet.last_sent) >= meet.resend_ticks) {
            send_current();
            meet.last_sent = ticks_now();
        }
        // A frame's worth a pass at most, so that a flood of bytes cannot
        // keep ESC and the time-out from being seen.
        int16_t c;
        for (uint16_t n = 0; n < FRAME_BYTES && !meet.done && (c = com_getc()) >= 0; ++n) take_byte((uint8_t)c);
    }
    if (!session_irq_heard()) return 0;
    if (meet.sent_go) {
        // The go leaves the transmitter before the quiet time counts.
        uint32_t sent = ticks_now();
        while (tx_count && ticks_since(sent) < (uint32_t)(2 * frame_ticks + 1)) com_getc();
    }
    if (!quiet(QUIET_TICKS + 3 * frame_ticks)) {
        session_fail(MSG_LOST, DETAIL_LEFT);
        return 0;
    }
    session_status("Linked with the other computer");
    session_park_cursor();
    return 1;
}
