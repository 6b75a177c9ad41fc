// The session start: the session list, the channel set-up, the status
// lines, and the hand-off of the live line to the game with the hang-up
// afterwards. How the other computer is reached is each way's own file
// (session_parts.h).
#include "launcher/session.h"
#include <string.h>
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "launcher/app.h"
#include "launcher/session_parts.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/heap.h"
#include "platform/pic.h"
#include "serial/serial.h"
#include "settings/settings.h"
#include "widgets/box.h"
#include "widgets/error_box.h"
#include "widgets/pick_list.h"

char session_command[SESSION_TEXT];
char session_text[SESSION_TEXT];

namespace {

enum : int16_t {
    FIRST_STATUS_ROW = 5,
    STATUS_COLUMN = 2,
    TIMEOUT_TICKS_PER_SECOND = 18,  // the connection time-out's second
    DATA_BITS = 8,
    STOP_BITS = 1,
    GAME_NOT_STARTED = -1,
};

enum : uint8_t { CHAR_BLANK = ' ', CHAR_TAB = '\t' };

// The session list: each way of reaching the other computer, then the way back.
const SessionWay SESSION_WAYS[] = {
    {"Initiate a call to another computer", MODE_DIAL, modem_ready, modem_connect},
    {"Wait for a call from another computer (auto-answer)", MODE_AUTO_ANSWER, modem_ready, modem_connect},
    {"Answer a call from another computer (manual answer)", MODE_MANUAL_ANSWER, modem_ready, modem_connect},
    {"Link directly over a null-modem cable", MODE_DIRECT, direct_ready, direct_connect},
};
enum : int16_t { SESSION_WAY_COUNT = sizeof SESSION_WAYS / sizeof SESSION_WAYS[0] };
const char SESSION_LEAVE_TEXT[] = "Return to configuration screen";

const char GAME_PROGRAM[] = "vsiege.com";

// Messages of the error box.
const char MSG_CHANNEL[] = "Failed initializing communication channel";
const char MSG_PARAMETERS[] = "Failed initializing communication parameters";
const char MSG_SPAWN[] = "Failed spawning Vector Siege";
const char MSG_IRQ[] = "No interrupt came from the serial port";

// Details of the error box.
const char DETAIL_NO_PORT_FORMAT[] = "no serial port at %03Xh";
const char DETAIL_IRQ_FORMAT[] = "no IRQ %d from port %03Xh";

int16_t status_row;

const char* skip_blanks(const char* p) {
    while (*p == CHAR_BLANK) ++p;
    return p;
}

const char* skip_word(const char* p) {
    while (*p && *p != CHAR_BLANK) ++p;
    return p;
}

// How the channel's opening went.
enum ChannelOpening : int16_t { CHANNEL_OPEN, CHANNEL_REFUSED, LINE_REFUSED };

char channel_detail[32];  // the refusal's detail ("no serial port at 2F8h"), or an empty text

// Open and program the channel, 8 data bits, 1 stop bit, no parity, with
// no box: the channel is closed again when only the line settings were
// refused.
ChannelOpening open_line(const ChannelText& ch, int32_t speed) {
    channel_detail[0] = '\0';
    com_set_port(ch.channel, ch.base, ch.irq);
    if (!com_open(ch.channel)) {
        // A channel 1..4 that does not open has no UART at its base.
        if (ch.channel >= 1 && ch.channel <= COM_CHANNELS)
            str_format(channel_detail, sizeof channel_detail, DETAIL_NO_PORT_FORMAT,
                       (unsigned)(uint16_t)com_base[ch.channel - 1]);
        return CHANNEL_REFUSED;
    }
    if (!com_set_line(speed, DATA_BITS, STOP_BITS, PARITY_NONE)) {
        com_close(0);
        return LINE_REFUSED;
    }
    return CHANNEL_OPEN;
}

// The error box for a channel that did not open: 1 when it did, else 0.
int16_t report_opening(ChannelOpening opening) {
    if (opening == CHANNEL_OPEN) return 1;
    error_box(opening == CHANNEL_REFUSED ? MSG_CHANNEL : MSG_PARAMETERS, channel_detail);
    return 0;
}

// Open and program the channel: 1 when it is open, else 0 after an error box.
int16_t open_channel(const ChannelText& ch, int32_t speed) { return report_opening(open_line(ch, speed)); }

// Take the port once more only to hang up, with no box: the break and the
// DTR drop went out when the channel opened.
ChannelOpening hang_up_line(const ChannelText& ch, int32_t speed) {
    ChannelOpening opening = open_line(ch, speed);
    if (opening == CHANNEL_OPEN) session_hang_up();
    return opening;
}

// The error box text for a game that did not end normally with exit code 0.
const char* game_failure(int32_t result) {
    static char text[SESSION_TEXT];
    switch (result >> 8) {
    case 0: str_format(text, sizeof text, "Vector Siege ended with exit code %d", (int)(result & 0xFF)); break;
    case 1: return "Vector Siege was stopped with Ctrl-C";
    case 2: return "Vector Siege was stopped by a critical error";
    case 3: return "Vector Siege stayed resident";
    default: return MSG_SPAWN;
    }
    return text;
}

// Should the launcher not be able to go on after the game (its image cannot
// come back in place, or its memory is lost), the program ends there, after
// the whole way back wherever its image is there to run it: it hangs up the
// line the game was given, puts back the vectors the launcher changed and
// the 8259's mask as the launcher leaves it with its driver closed, and ends
// with the launcher's exit status.
void plan_lost_return() {
    uint8_t irq_vector = (uint8_t)(PIC_IRQ_BASE_VECTOR + com_irq[active_channel - 1]);
    dos_exec_lost = ExecLost{(uint16_t)com_base[active_channel - 1], port_in8(PIC1_DATA), EXIT_STATUS,
                             {{INT_DOS_CTRL_C, guards_old_int23},
                              {INT_DOS_CRITICAL, guards_old_int24},
                              {irq_vector, saved_vector}}};
}

// Run the game with the command tail, looked for in the current directory
// and then along PATH: -1 when it did not start, else its return code.
int32_t run_game(const char* tail) {
    static char path[SESSION_TEXT];
    if (!dos_find_program(GAME_PROGRAM, path, sizeof path)) return GAME_NOT_STARTED;
    plan_lost_return();
    return dos_exec(path, tail);
}

// After the connect: hand the line to the game, then hang up.
int16_t hand_off(const ChannelText& ch, int32_t speed) {
    com_close(1);  // the driver lets go; DTR, RTS and the line settings stay
    session_status("Spawning Vector Siege...");
    session_park_cursor();
    wait_seconds(SESSION_PAUSE_SECONDS);
    scr_restore();
    build_game_tail(session_command, sizeof session_command, ch.base, ch.irq, setting_value(SETTING_HWHANDSHAKE),
                    setting_value(SETTING_MISSION));
    heap_far_minimise();
    int32_t result = run_game(session_command);
    // The line is let go as soon as the game is back, before anything waits
    // for the player, so that the far side learns at once that the game is
    // over; a channel that will not open again is reported after the key.
    ChannelOpening hang_up = hang_up_line(ch, speed);
    if (result != 0) {
        app_take_screen();
        scr_beep();
        error_box(result == GAME_NOT_STARTED ? MSG_SPAWN : game_failure(result), nullptr);
        report_opening(hang_up);
        return 0;
    }
    keys_drain();  // keys typed during the game
    stdout_puts("\nPress a key to continue\n");  // LF goes out as CR LF
    kbd_getkey();
    app_take_screen();
    scr_set_look(LOOK_WORK);
    scr_clear();
    scr_center(0, "Returning from Vector Siege...");
    wait_seconds(SESSION_PAUSE_SECONDS);
    return report_opening(hang_up);
}

}  // namespace

// Status lines fill rows FIRST_STATUS_ROW downwards. The console cuts a line
// at the right edge of its row; on a screen too short for the rows of a full
// run, the status area (the rows between the title and the notices) scrolls
// up, so that no line lands on the notice rows or below the screen.
void session_status(const char* text) {
    int16_t last = (int16_t)(scr_height() - 3);
    int16_t row = status_row;
    if (row > last && last >= 2) {
        scr_scroll_up(0, 2, scr_width(), (int16_t)(last - 1));
        row = last;
    }
    scr_set_look(LOOK_WORK);
    scr_puts(STATUS_COLUMN, row, text);
    ++status_row;
}

int16_t session_status_row() { return status_row; }

void session_park_cursor() { scr_gotoxy(0, scr_height()); }

void session_hang_up() {
    com_break();
    com_close(0);
}

void session_fail(const char* message, const char* detail) {
    error_box(message, detail);
    session_hang_up();
}

bool session_escape() { return kbd_hit() && kbd_getkey() == KEY_ESC; }

int16_t session_aborted() {
    session_status("Connection aborted by user");
    session_park_cursor();
    session_hang_up();
    wait_seconds(SESSION_PAUSE_SECONDS);
    return 0;
}

uint32_t session_timeout_ticks() {
    int32_t limit = (int32_t)(int16_t)parse_decimal(setting_value(SETTING_MODEM_TIMEOUT)) * TIMEOUT_TICKS_PER_SECOND;
    return limit < 0 ? 0 : (uint32_t)limit;  // a negative time-out ends at once, as 0 does
}

int16_t session_irq_heard() {
    if (!com_irq_unheard()) return 1;
    str_format(session_text, sizeof session_text, DETAIL_IRQ_FORMAT, (int)com_open_irq, (unsigned)com_port_base());
    session_fail(MSG_IRQ, session_text);
    return 0;
}

ChannelText parse_channel(const char* text) {
    ChannelText ch{};
    ch.channel = (int16_t)((strlen(text) >= 4 ? (uint8_t)text[3] : 0) - '0');
    const char* p = skip_blanks(text);
    p = skip_blanks(skip_word(p));
    p = skip_blanks(skip_word(p));
    uint16_t base = 0;
    for (;; ++p) {
        uint8_t c = (uint8_t)*p;
        if (c >= '0' && c <= '9') base = (uint16_t)(base * 16 + (c - '0'));
        else if (c >= 'A' && c <= 'F') base = (uint16_t)(base * 16 + (c - 'A' + 10));
        else break;
    }
    ch.base = (int16_t)base;
    p = skip_blanks(skip_word(skip_blanks(p)));
    ch.irq = (int16_t)parse_decimal(p);
    return ch;
}

int32_t parse_decimal(const char* text) {
    const char* p = text;
    while (*p == CHAR_BLANK || *p == CHAR_TAB) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (uint32_t)(*p - '0');
    return negative ? -(int32_t)value : (int32_t)value;
}

void build_game_tail(char* tail, uint16_t size, int16_t base, int16_t irq, const char* handshake,
                     const char* mission) {
    // The game's argument vector; DOS passes 1 to 4 as the command tail, a
    // blank before each.
    char address[16];
    str_format(address, sizeof address, "%03X,%d", (unsigned)(uint16_t)base, (int)irq);
    const char* argv[] = {GAME_PROGRAM, "PORTX", address, handshake[0] == 'O' ? "NOCTS" : "CTS",
                          mission[0] == 'D' ? "DUEL" : "WING", nullptr};
    tail[0] = '\0';
    for (int i = 1; argv[i]; ++i) {
        uint16_t used = (uint16_t)strlen(tail);
        str_format(tail + used, (uint16_t)(size - used), " %s", argv[i]);
    }
}

void wait_seconds(int16_t n) {
    if (n <= 0) return;
    uint32_t start = ticks_now();
    uint32_t limit = (uint32_t)n * SESSION_SECOND_TICKS;
    while (ticks_since(start) < limit) {
    }
}

int16_t session_start() {
    int16_t w = scr_width(), h = scr_height();
    scr_set_look(LOOK_WORK);
    scr_fill(0, 2, w, (int16_t)(h - 4));
    const char* choices[SESSION_WAY_COUNT + 2];
    for (int16_t i = 0; i < SESSION_WAY_COUNT; ++i) choices[i] = SESSION_WAYS[i].choice;
    choices[SESSION_WAY_COUNT] = SESSION_LEAVE_TEXT;
    choices[SESSION_WAY_COUNT + 1] = nullptr;
    int16_t choice = pick_list(" Session Options ", choices, "", KEY_ESC);
    if (choice < 0 || choice >= SESSION_WAY_COUNT) return 0;
    const SessionWay& way = SESSION_WAYS[choice];

    ChannelText ch = parse_channel(setting_value(SETTING_COM_CHANNEL));
    int32_t speed = parse_decimal(setting_value(SETTING_COM_SPEED));
    // The list box is wiped; on a short screen its shadow reaches the notice
    // rows, so the title and notice rows are painted again with the blue area.
    draw_title();
    scr_set_look(LOOK_WORK);
    scr_fill(0, 2, w, (int16_t)(h - 4));
    status_row = FIRST_STATUS_ROW;
    str_format(session_text, sizeof session_text, "Channel configuration:  COM%d speed=%ld port=%03X IRQ=%d",
               (int)ch.channel, (long)speed, (unsigned)(uint16_t)ch.base, (int)ch.irq);
    session_status(session_text);

    if (!way.ready(way.mode) || !open_channel(ch, speed) || !way.connect(way.mode)) return 0;
    return hand_off(ch, speed);
}
