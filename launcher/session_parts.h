// The pieces of a session that every way of reaching the other computer
// shares, and the shape each way has.
//
// session.cpp owns the session list, the channel set-up, the status lines,
// the hand-off of the live line to the game and the hang-up. Each way of
// reaching the other computer (the modem dialogue in modem_link.cpp, the
// direct link in direct_link.cpp) is one row of the session's table: it
// checks what it needs before the channel opens, then reaches the other side
// over the open channel. Included only by the session's own files.
#pragma once
#include <stdint.h>
#include "launcher/session.h"

enum : int16_t {
    SESSION_SECOND_TICKS = 19,    // a second of the session's pauses (wait_seconds)
    SESSION_TEXT = 128,           // the command being sent, the status line being formatted
    SESSION_PAUSE_SECONDS = 2,    // after an abort, the connect message, the spawn message, the return
};

// The command being built and sent, and the status line being formatted.
extern char session_command[SESSION_TEXT];
extern char session_text[SESSION_TEXT];

// One status line at column 2 of the next status row, white on blue.
void session_status(const char* text);
// The row the next status line goes to.
int16_t session_status_row();
// The hardware cursor below the last row.
void session_park_cursor();
// Break, then DTR, RTS and OUT2 dropped: the other side learns the call is over.
void session_hang_up();
// An error box, then the hang-up once the user has dismissed it.
void session_fail(const char* message, const char* detail = nullptr);
// Whether ESC is waiting; any other key is taken and ignored.
bool session_escape();
// ESC: "Connection aborted by user", the hang-up and a pause; always 0.
int16_t session_aborted();
// The connection time-out setting in ticks (18 a second; 0 or more).
uint32_t session_timeout_ticks();
// 0 after the error box when the bytes from the other side have come only
// through the driver's watchdog and not one interrupt of the UART has moved
// a byte: it interrupts on another IRQ than the one set. Every way asks it
// before it lets the game have the line, so that no game starts on an IRQ
// that never came; the modem dialogue also asks it after the pause that
// follows the initialisation command, to name it before the dial.
int16_t session_irq_heard();

// A way of reaching the other computer: a row of the session list.
struct SessionWay {
    const char* choice;  // the row's text
    SessionMode mode;
    // Before the channel opens: 1 to go on, 0 after an error box (nothing is open).
    int16_t (*ready)(SessionMode mode);
    // With the channel open and programmed: 1 when the connection stands and
    // the game can have the line; 0 when it failed or was aborted, which the
    // way has reported, with the line let go and the channel closed.
    int16_t (*connect)(SessionMode mode);
};

// The modem's ways: the dial (the number must not be empty), auto-answer
// and manual answer.
int16_t modem_ready(SessionMode mode);
int16_t modem_connect(SessionMode mode);

// The direct link (direct_link.cpp): no modem; the two launchers on a
// null-modem cable meet, then start their games together.
int16_t direct_ready(SessionMode mode);
int16_t direct_connect(SessionMode mode);
