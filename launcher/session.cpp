// The session start: the session list, the channel set-up, the modem
// dialogue with its status lines, and the hand-off of the live line to the
// game with the hang-up afterwards.
#include "launcher/session.h"
#include <string.h>
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "launcher/app.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/heap.h"
#include "platform/pic.h"
#include "serial/serial.h"
#include "settings/settings.h"
#include "widgets/box.h"
#include "widgets/error_box.h"
#include "widgets/pick_list.h"

namespace {

enum : int16_t {
    TEXT_BUFFER = 128,        // the command being sent, the status line being formatted
    FIRST_STATUS_ROW = 5,
    STATUS_COLUMN = 2,
    WAIT_TICKS_PER_SECOND = 19,
    TIMEOUT_TICKS_PER_SECOND = 18,
    AFTER_INIT_SECONDS = 2,
    AFTER_COMMAND_SECONDS = 1,
    PAUSE_SECONDS = 2,        // after an abort, the connect message, the spawn message, the return
    DATA_BITS = 8,
    STOP_BITS = 1,
    SESSION_LEAVE = 3,        // "Return to configuration screen"
    GAME_NOT_STARTED = -1,
};

enum : uint8_t { CHAR_CR = '\r', CHAR_BLANK = ' ', CHAR_TAB = '\t' };

const char* const session_choices[] = {
    "Initiate a call to another computer",
    "Wait for a call from another computer (auto-answer)",
    "Answer a call from another computer (manual answer)",
    "Return to configuration screen",
    nullptr,
};

const char GAME_PROGRAM[] = "vsiege.com";

// Messages of the error box.
const char MSG_CHANNEL[] = "Failed initializing communication channel";
const char MSG_PARAMETERS[] = "Failed initializing communication parameters";
const char MSG_INIT[] = "Failed sending initialization command to modem";
const char MSG_COMMAND[] = "Failed sending command to modem";
const char MSG_TIMEOUT[] = "Timed out waiting for modem to connect";
const char MSG_SPAWN[] = "Failed spawning Vector Siege";
const char MSG_LOST[] = "The connection was lost before the game started";
const char MSG_NO_NUMBER[] = "No number to dial";

// Details of the error box.
const char DETAIL_NO_NUMBER[] = "Enter on Telephone Number opens the directory";
const char DETAIL_SILENT[] = "the modem never answered";
const char DETAIL_NO_PORT_FORMAT[] = "no serial port at %03Xh";
const char DETAIL_NO_CALL[] = "no call to answer, or the caller hung up";

// What each kind of session sends after the initialisation (a dial: the
// prefix, the number follows), and the status line that shows it.
struct ModeCommand {
    SettingId setting;
    const char* status_format;
};
const ModeCommand MODE_COMMANDS[] = {
    {SETTING_MODEM_DIAL, "Sending modem dial command \"%s\""},               // MODE_DIAL
    {SETTING_MODEM_AUTOANSWER, "Sending modem auto-answer command \"%s\""},  // MODE_AUTO_ANSWER
    {SETTING_MODEM_ANSWER, "Sending modem manual answer command \"%s\""},    // MODE_MANUAL_ANSWER
};
static_assert(sizeof MODE_COMMANDS / sizeof MODE_COMMANDS[0] == SESSION_LEAVE, "a command for each kind of session");

// The modem's final result codes, in their verbal form, that end a call
// attempt, each with what it means to the player. Numeric codes are not
// read: a connect response may itself be a number.
struct ModemAnswer {
    const char* words;
    const char* meaning;
};
enum : uint8_t { ANSWER_NO_CARRIER, ANSWER_ERROR = 5, MODEM_ANSWER_COUNT };
const ModemAnswer MODEM_ANSWERS[] = {
    {"NO CARRIER", "nobody answered; in DOSBox nobody listens there"},  // ANSWER_NO_CARRIER
    {"BUSY", "the other line is in use; try again later"},
    {"NO DIALTONE", "no phone line on the modem; check the cable"},
    {"NO DIAL TONE", "no phone line on the modem; check the cable"},
    {"NO ANSWER", "the other side did not answer; try again later"},
    {"ERROR", "the command was refused; check the command and number"},  // ANSWER_ERROR
};
static_assert(sizeof MODEM_ANSWERS / sizeof MODEM_ANSWERS[0] == MODEM_ANSWER_COUNT, "the answers as counted");

// The modem's lines as the wait gathers them: a line longer than the
// longest answer is none of them.
enum : uint16_t { ANSWER_LONGEST = 12, LINE_UNUSABLE = ANSWER_LONGEST + 1 };
static_assert(sizeof "NO DIAL TONE" - 1 == ANSWER_LONGEST, "the longest answer");
enum : uint8_t { CHAR_LF = '\n' };

// What the modem says when the call has ended.
const char* const NO_CARRIER_TEXT = MODEM_ANSWERS[ANSWER_NO_CARRIER].words;

char command[TEXT_BUFFER];
char status_text[TEXT_BUFFER];
int16_t status_row;
bool modem_heard;  // a byte came from the modem since the initialisation command

// Status lines fill rows FIRST_STATUS_ROW downwards. The console cuts a line
// at the right edge of its row; on a screen too short for the rows of a full
// run, the status area (the rows between the title and the notices) scrolls
// up, so that no line lands on the notice rows or below the screen.
void status_line(const char* text) {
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

void park_cursor() { scr_gotoxy(0, scr_height()); }

// The row below the status lines, where the wait shows the modem's last
// line (null: none, the row is blanked). A screen too short to have that
// row free above the notice rows shows nothing there.
void modem_line_row(const char* text) {
    if (status_row > scr_height() - 3) return;
    scr_clear_eol(STATUS_COLUMN, status_row);
    if (text) scr_puts(STATUS_COLUMN, status_row, text);
    scr_gotoxy(STATUS_COLUMN, status_row);
}

const char* skip_blanks(const char* p) {
    while (*p == CHAR_BLANK) ++p;
    return p;
}

const char* skip_word(const char* p) {
    while (*p && *p != CHAR_BLANK) ++p;
    return p;
}

// Whether a dial command (the number joined to it, its bracketed name cut
// off) is a bare dial prefix, ATD, ATDT or ATDP in either case, once its
// blanks are left out: a modem would go off-hook and dial nothing.
bool nothing_to_dial(const char* dial) {
    static const char BARE_DIAL[] = "ATDT";  // the T (or P) may be missing
    uint16_t length = 0;
    for (; *dial; ++dial) {
        if (*dial == CHAR_BLANK) continue;
        uint8_t c = (uint8_t)*dial;
        if (c >= 'a' && c <= 'z') c = (uint8_t)(c - ('a' - 'A'));
        if (length == sizeof BARE_DIAL - 1) return false;  // longer than any bare prefix
        if (c != BARE_DIAL[length] && !(length == 3 && c == 'P')) return false;
        ++length;
    }
    return length >= 3;
}

// Break, then DTR, RTS and OUT2 dropped: the modem hangs up.
void hang_up_open_channel() {
    com_break();
    com_close(0);
}

void fail_with_break(const char* message, const char* detail = nullptr) {
    error_box(message, detail);
    hang_up_open_channel();
}

// Open and program the channel, 8 data bits, 1 stop bit, no parity: 1 when
// it is open, else 0 after an error box, with the channel closed again when
// only the line settings were refused.
int16_t open_channel(const ChannelText& ch, int32_t speed) {
    com_set_port(ch.channel, ch.base, ch.irq);
    if (!com_open(ch.channel)) {
        // A channel 1..4 that does not open has no UART at its base.
        const char* detail = nullptr;
        if (ch.channel >= 1 && ch.channel <= COM_CHANNELS) {
            str_format(status_text, sizeof status_text, DETAIL_NO_PORT_FORMAT,
                       (unsigned)(uint16_t)com_base[ch.channel - 1]);
            detail = status_text;
        }
        error_box(MSG_CHANNEL, detail);
        return 0;
    }
    if (!com_set_line(speed, DATA_BITS, STOP_BITS, PARITY_NONE)) {
        error_box(MSG_PARAMETERS, nullptr);
        com_close(0);
        return 0;
    }
    return 1;
}

// Take the port once more only to hang up: 1 when the break and the DTR drop
// went out, else 0 after an error box.
int16_t hang_up_line(const ChannelText& ch, int32_t speed) {
    if (!open_channel(ch, speed)) return 0;
    hang_up_open_channel();
    return 1;
}

// The error box text for a game that did not end normally with exit code 0.
const char* game_failure(int32_t result) {
    static char text[TEXT_BUFFER];
    switch (result >> 8) {
    case 0: str_format(text, sizeof text, "Vector Siege ended with exit code %d", (int)(result & 0xFF)); break;
    case 1: return "Vector Siege was stopped with Ctrl-C";
    case 2: return "Vector Siege was stopped by a critical error";
    case 3: return "Vector Siege stayed resident";
    default: return MSG_SPAWN;
    }
    return text;
}

// Should the launcher's image not come back from the game, the part of it
// that stays in memory ends the program in its place: it hangs up the line
// the game was given, puts back the vectors the launcher changed and the
// 8259's mask as the launcher leaves it with its driver closed, and ends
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
    static char path[TEXT_BUFFER];
    if (!dos_find_program(GAME_PROGRAM, path, sizeof path)) return GAME_NOT_STARTED;
    plan_lost_return();
    return dos_exec(path, tail);
}

// The pause of `seconds` after the connect, tick for tick as wait_seconds,
// with the driver still hooked: 0 as soon as the modem reports NO CARRIER
// (a call refused at once: CONNECT, then NO CARRIER) or the carrier drops
// after having been up, else 1. A carrier that never comes up is no
// failure: some modems and cables never raise it.
int16_t connection_holds(int16_t seconds) {
    bool carrier_seen = com_carrier() != 0;  // as the connect response came
    uint32_t start = ticks_now();
    uint32_t limit = (uint32_t)seconds * WAIT_TICKS_PER_SECOND;
    uint16_t matched = 0;
    while (ticks_since(start) < limit) {
        if (com_carrier()) carrier_seen = true;
        else if (carrier_seen) return 0;
        int16_t c = com_getc();
        if (c < 0) continue;
        matched = connect_match_step(NO_CARRIER_TEXT, matched, (uint8_t)c);
        if (!NO_CARRIER_TEXT[matched]) return 0;
    }
    return 1;
}

// The modem's lines, gathered while the wait looks for the connect
// response: CR or LF ends a line, blanks around it are left out. The line
// the wait begins in is unusable: its start may have gone with the bytes
// com_puts threw away.
char modem_line[ANSWER_LONGEST + 1];
uint16_t line_length;
uint16_t line_blanks;  // blanks after the last byte kept, kept only if more follows

// The answer a line is, or -1.
int16_t modem_answer(const char* line) {
    for (int16_t i = 0; i < MODEM_ANSWER_COUNT; ++i)
        if (strcmp(line, MODEM_ANSWERS[i].words) == 0) return i;
    return -1;
}

const char* modem_said(const char* words) {
    str_format(status_text, sizeof status_text, "Modem said %s", words);
    return status_text;
}

// Take one received byte into the line. At the end of a line that fits:
// the answer it is when that ends the wait, else the line shows on the
// status row. Every answer ends it after a dial or a manual answer; with
// auto-answer only ERROR (the command was refused), for the modem stays
// ready after a call that failed. -1 when the wait goes on.
int16_t gather_line(uint8_t c, SessionMode mode) {
    if (c == CHAR_CR || c == CHAR_LF) {
        int16_t answer = -1;
        if (line_length > 0 && line_length <= ANSWER_LONGEST) {
            modem_line[line_length] = '\0';
            answer = modem_answer(modem_line);
            if (mode == MODE_AUTO_ANSWER && answer != ANSWER_ERROR) answer = -1;
            if (answer < 0) modem_line_row(modem_said(modem_line));
        }
        line_length = line_blanks = 0;
        return answer;
    }
    if (line_length > ANSWER_LONGEST) return -1;
    if (c == CHAR_BLANK) {
        if (line_length > 0) ++line_blanks;
        return -1;
    }
    if (line_length + line_blanks >= ANSWER_LONGEST) {
        line_length = LINE_UNUSABLE;
        return -1;
    }
    for (; line_blanks > 0; --line_blanks) modem_line[line_length++] = CHAR_BLANK;
    modem_line[line_length++] = (char)c;
    return -1;
}

// The wait for the modem's connect response, for as long as the time-out
// setting allows. 1: it came in time; 0: ESC, the time-out or one of the
// modem's final answers ended the wait, which is reported and the line let go.
int16_t await_connect(SessionMode mode) {
    status_line("Press ESC to abort connection");
    status_line("Waiting for modem to connect...");
    scr_gotoxy(STATUS_COLUMN, status_row);

    int32_t limit = (int32_t)(int16_t)parse_decimal(setting_value(SETTING_MODEM_TIMEOUT)) * TIMEOUT_TICKS_PER_SECOND;
    if (limit < 0) limit = 0;  // a negative time-out ends at once, as 0 does
    uint32_t start = ticks_now();
    const char* response = setting_value(SETTING_MODEM_CONNECT);
    uint16_t response_length = (uint16_t)strlen(response);
    uint16_t matched = 0;
    int16_t answer = -1;
    line_length = LINE_UNUSABLE;
    line_blanks = 0;
    for (;;) {
        if (ticks_since(start) >= (uint32_t)limit) break;
        if (kbd_hit() && kbd_getkey() == KEY_ESC) {
            modem_line_row(nullptr);
            status_line("Connection aborted by user");
            park_cursor();
            hang_up_open_channel();
            wait_seconds(PAUSE_SECONDS);
            return 0;
        }
        if (com_rx_empty()) continue;
        int16_t c = com_getc();
        if (c < 0) continue;
        modem_heard = true;
        if (response_length != 0) {  // an empty response never matches
            matched = connect_match_step(response, matched, (uint8_t)c);
            if (matched == response_length) break;
        }
        answer = gather_line((uint8_t)c, mode);
        if (answer >= 0) break;
    }
    if (answer >= 0) {
        const char* meaning = MODEM_ANSWERS[answer].meaning;
        if (answer == ANSWER_NO_CARRIER && mode == MODE_MANUAL_ANSWER) meaning = DETAIL_NO_CALL;
        park_cursor();
        fail_with_break(modem_said(MODEM_ANSWERS[answer].words), meaning);
        return 0;
    }
    // The clock decides, not the way out of the loop.
    if (ticks_since(start) >= (uint32_t)limit) {
        fail_with_break(MSG_TIMEOUT, modem_heard ? nullptr : DETAIL_SILENT);
        return 0;
    }
    modem_line_row(nullptr);  // the modem's last line gives way to the result
    return 1;
}

// After the connect: hand the line to the game, then hang up.
int16_t hand_off(const ChannelText& ch, int32_t speed) {
    status_line("Connection successful");
    park_cursor();
    if (!connection_holds(PAUSE_SECONDS)) {
        fail_with_break(MSG_LOST);
        return 0;
    }
    com_close(1);  // the driver lets go; DTR, RTS and the line settings stay
    status_line("Spawning Vector Siege...");
    park_cursor();
    wait_seconds(PAUSE_SECONDS);
    scr_restore();
    build_game_tail(command, sizeof command, ch.base, ch.irq, setting_value(SETTING_HWHANDSHAKE),
                    setting_value(SETTING_MISSION));
    heap_far_minimise();
    int32_t result = run_game(command);
    if (result != 0) {
        app_take_screen();
        scr_beep();
        error_box(result == GAME_NOT_STARTED ? MSG_SPAWN : game_failure(result), nullptr);
        hang_up_line(ch, speed);  // a call left up with no program on it
        return 0;
    }
    keys_drain();  // keys typed during the game
    stdout_puts("\nPress a key to continue\n");  // LF goes out as CR LF
    kbd_getkey();
    app_take_screen();
    scr_set_look(LOOK_WORK);
    scr_clear();
    scr_center(0, "Returning from Vector Siege...");
    wait_seconds(PAUSE_SECONDS);
    return hang_up_line(ch, speed);
}

}  // namespace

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

void build_dial_command(char* out, uint16_t size, const char* dial, const char* number) {
    str_format(out, size, "%s%s", dial, number);
    // The last "[" from the end down to the third byte; the first two are never seen.
    int16_t length = (int16_t)strlen(out);
    for (int16_t i = (int16_t)(length - 1); i >= 2; --i) {
        if (out[i] != '[') continue;
        while (i > 1 && out[i - 1] == CHAR_BLANK) --i;  // the first byte is always kept
        out[i] = '\0';
        break;
    }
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

uint16_t connect_match_step(const char* response, uint16_t matched, uint8_t c) {
    // The longest prefix of the response that ends the bytes seen so far:
    // the matched prefix followed by c, shortened from the front.
    for (uint16_t k = (uint16_t)(matched + 1); k > 0; --k) {
        // Candidate: response[0..k) equals (response[matched-k+1..matched) + c).
        if ((uint8_t)response[k - 1] != c) continue;
        uint16_t shift = (uint16_t)(matched + 1 - k);
        if (memcmp(response, response + shift, k - 1) == 0) return k;
    }
    return 0;
}

namespace {

void discard_received() {
    for (; !com_rx_empty(); com_getc()) modem_heard = true;
}

}  // namespace

int16_t com_puts(const char* text) {
    for (; *text; ++text) {
        discard_received();
        if (!com_putc((uint8_t)*text)) return 0;
        discard_received();
    }
    return 1;
}

void wait_seconds(int16_t n) {
    if (n <= 0) return;
    uint32_t start = ticks_now();
    uint32_t limit = (uint32_t)n * WAIT_TICKS_PER_SECOND;
    while (ticks_since(start) < limit) {
    }
}

int16_t session_start() {
    int16_t w = scr_width(), h = scr_height();
    scr_set_look(LOOK_WORK);
    scr_fill(0, 2, w, (int16_t)(h - 4));
    int16_t choice = pick_list(" Session Options ", session_choices, "", KEY_ESC);
    if (choice < 0 || choice == SESSION_LEAVE) return 0;
    SessionMode mode = (SessionMode)choice;

    ChannelText ch = parse_channel(setting_value(SETTING_COM_CHANNEL));
    int32_t speed = parse_decimal(setting_value(SETTING_COM_SPEED));
    // The list box is wiped; on a short screen its shadow reaches the notice
    // rows, so the title and notice rows are painted again with the blue area.
    draw_title();
    scr_set_look(LOOK_WORK);
    scr_fill(0, 2, w, (int16_t)(h - 4));
    status_row = FIRST_STATUS_ROW;
    str_format(status_text, sizeof status_text, "Channel configuration:  COM%d speed=%ld port=%03X IRQ=%d",
               (int)ch.channel, (long)speed, (unsigned)(uint16_t)ch.base, (int)ch.irq);
    status_line(status_text);

    if (mode == MODE_DIAL) {
        build_dial_command(command, TEXT_BUFFER - 1, setting_value(SETTING_MODEM_DIAL),
                           setting_value(SETTING_PHONE_NUMBER));
        if (nothing_to_dial(command)) {
            error_box(MSG_NO_NUMBER, DETAIL_NO_NUMBER);
            return 0;
        }
    }
    if (!open_channel(ch, speed)) return 0;

    const char* init = setting_value(SETTING_MODEM_INIT);
    str_format(status_text, sizeof status_text, "Sending modem initialization command \"%s\"", init);
    park_cursor();
    status_line(status_text);
    modem_heard = false;
    if (!com_puts(init) || !com_puts("\r")) {
        fail_with_break(MSG_INIT);
        return 0;
    }
    wait_seconds(AFTER_INIT_SECONDS);

    const ModeCommand& sent = MODE_COMMANDS[mode];
    if (mode != MODE_DIAL) copy_text(command, setting_value(sent.setting), TEXT_BUFFER - 2);
    str_format(status_text, sizeof status_text, sent.status_format, command);
    status_line(status_text);
    park_cursor();
    uint16_t length = (uint16_t)strlen(command);
    command[length] = CHAR_CR;
    command[length + 1] = '\0';
    if (!com_puts(command)) {
        fail_with_break(MSG_COMMAND);
        return 0;
    }
    wait_seconds(AFTER_COMMAND_SECONDS);

    if (!await_connect(mode)) return 0;
    return hand_off(ch, speed);
}
