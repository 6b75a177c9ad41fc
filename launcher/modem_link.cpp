// The modem's way of reaching the other computer: the initialisation
// command, the dial or answer command, the wait for the connect response
// with the modem's own answers read as they come, and the pause after the
// connect in which a call that is dropped at once is noticed.
#include <string.h>
#include "console/keyboard.h"
#include "console/screen.h"
#include "launcher/session_parts.h"
#include "platform/fmt.h"
#include "serial/serial.h"
#include "settings/settings.h"
#include "widgets/error_box.h"

namespace {

enum : int16_t {
    WAIT_TICKS_PER_SECOND = 19,
    TIMEOUT_TICKS_PER_SECOND = 18,
    AFTER_INIT_SECONDS = 2,
    AFTER_COMMAND_SECONDS = 1,
    STATUS_COLUMN = 2,
};

enum : uint8_t { CHAR_CR = '\r', CHAR_BLANK = ' ' };

const char MSG_INIT[] = "Failed sending initialization command to modem";
const char MSG_COMMAND[] = "Failed sending command to modem";
const char MSG_TIMEOUT[] = "Timed out waiting for modem to connect";
const char MSG_LOST[] = "The connection was lost before the game started";
const char MSG_NO_NUMBER[] = "No number to dial";
const char MSG_IRQ[] = "No interrupt came from the serial port";

const char DETAIL_NO_NUMBER[] = "Enter on Telephone Number opens the directory";
const char DETAIL_SILENT[] = "the modem never answered";
const char DETAIL_NO_CALL[] = "no call to answer, or the caller hung up";
const char DETAIL_IRQ_FORMAT[] = "no IRQ %d from port %03Xh";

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
static_assert(sizeof MODE_COMMANDS / sizeof MODE_COMMANDS[0] == MODE_MANUAL_ANSWER + 1, "a command for each kind of modem session");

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

bool modem_heard;  // a byte came from the modem since the initialisation command

// The row below the status lines, where the wait shows the modem's last
// line (null: none, the row is blanked). A screen too short to have that
// row free above the notice rows shows nothing there.
void modem_line_row(const char* text) {
    if (session_status_row() > scr_height() - 3) return;
    scr_clear_eol(STATUS_COLUMN, session_status_row());
    if (text) scr_puts(STATUS_COLUMN, session_status_row(), text);
    scr_gotoxy(STATUS_COLUMN, session_status_row());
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
    str_format(session_text, sizeof session_text, "Modem said %s", words);
    return session_text;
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
    session_status("Press ESC to abort connection");
    session_status("Waiting for modem to connect...");
    scr_gotoxy(STATUS_COLUMN, session_status_row());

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
            session_status("Connection aborted by user");
            session_park_cursor();
            session_hang_up();
            wait_seconds(SESSION_PAUSE_SECONDS);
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
        session_park_cursor();
        session_fail(modem_said(MODEM_ANSWERS[answer].words), meaning);
        return 0;
    }
    // The clock decides, not the way out of the loop.
    if (ticks_since(start) >= (uint32_t)limit) {
        session_fail(MSG_TIMEOUT, modem_heard ? nullptr : DETAIL_SILENT);
        return 0;
    }
    modem_line_row(nullptr);  // the modem's last line gives way to the result
    return 1;
}

// 0 after the error box when the modem's answers have come only through the
// driver's watchdog and not one interrupt of the UART has moved a byte: it
// interrupts on another IRQ than the one set. Asked after the
// initialisation command's pause, so that it is named before the dial, and
// again at the connect (an answer that came too slowly for the pause), so
// that no game is started on that IRQ.
int16_t irq_heard() {
    if (!com_irq_unheard()) return 1;
    str_format(session_text, sizeof session_text, DETAIL_IRQ_FORMAT, (int)com_open_irq,
               (unsigned)(uint16_t)com_base[active_channel - 1]);
    session_fail(MSG_IRQ, session_text);
    return 0;
}

void discard_received() {
    for (; !com_rx_empty(); com_getc()) modem_heard = true;
}

// The initialisation command and its pause, then the command of the
// session's kind and its pause: 1 when both went out.
int16_t send_commands(SessionMode mode) {
    const char* init = setting_value(SETTING_MODEM_INIT);
    str_format(session_text, sizeof session_text, "Sending modem initialization command \"%s\"", init);
    session_park_cursor();
    session_status(session_text);
    modem_heard = false;
    if (!com_puts(init) || !com_puts("\r")) {
        session_fail(MSG_INIT);
        return 0;
    }
    wait_seconds(AFTER_INIT_SECONDS);
    if (!irq_heard()) return 0;

    const ModeCommand& sent = MODE_COMMANDS[mode];
    if (mode != MODE_DIAL) copy_text(session_command, setting_value(sent.setting), SESSION_TEXT - 2);
    str_format(session_text, sizeof session_text, sent.status_format, session_command);
    session_status(session_text);
    session_park_cursor();
    uint16_t length = (uint16_t)strlen(session_command);
    session_command[length] = CHAR_CR;
    session_command[length + 1] = '\0';
    if (!com_puts(session_command)) {
        session_fail(MSG_COMMAND);
        return 0;
    }
    wait_seconds(AFTER_COMMAND_SECONDS);
    return 1;
}

}  // namespace

int16_t modem_ready(SessionMode mode) {
    if (mode != MODE_DIAL) return 1;
    // The dial command is built before the port opens: with no number the
    // modem is never taken off-hook.
    build_dial_command(session_command, SESSION_TEXT - 1, setting_value(SETTING_MODEM_DIAL),
                       setting_value(SETTING_PHONE_NUMBER));
    if (nothing_to_dial(session_command)) {
        error_box(MSG_NO_NUMBER, DETAIL_NO_NUMBER);
        return 0;
    }
    return 1;
}

int16_t modem_connect(SessionMode mode) {
    if (!send_commands(mode) || !await_connect(mode) || !irq_heard()) return 0;
    session_status("Connection successful");
    session_park_cursor();
    if (!connection_holds(SESSION_PAUSE_SECONDS)) {
        session_fail(MSG_LOST);
        return 0;
    }
    return 1;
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

int16_t com_puts(const char* text) {
    for (; *text; ++text) {
        discard_received();
        if (!com_putc((uint8_t)*text)) return 0;
        discard_received();
    }
    return 1;
}

