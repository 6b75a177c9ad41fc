// The modem's way of reaching the other computer: the initialisation
// command, the dial or answer command, the wait for the connect response
// with the modem's own answers read as they come, and the pause after the
// connect in which a call that is dropped at once is noticed and the
// modem's connect line is shown. ESC ends the session in every pause and in
// the wait.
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
    AFTER_INIT_SECONDS = 2,
    AFTER_COMMAND_SECONDS = 1,
    STATUS_COLUMN = 2,
};

enum : uint8_t { CHAR_CR = '\r', CHAR_LF = '\n', CHAR_BLANK = ' ', CHAR_COLON = ':' };

const char MSG_INIT[] = "Failed sending initialization command to modem";
const char MSG_COMMAND[] = "Failed sending command to modem";
const char MSG_SILENT[] = "The modem did not answer";
const char MSG_TIMEOUT[] = "Timed out waiting for modem to connect";
const char MSG_LOST[] = "The connection was lost before the game started";
const char MSG_NO_NUMBER[] = "No number to dial";

const char DETAIL_NO_NUMBER[] = "Enter on Telephone Number opens the directory";
const char DETAIL_SILENT[] = "the modem never answered";
const char DETAIL_SILENT_FORMAT[] = "nothing came back on COM%d (port %03Xh IRQ %d)";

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
enum : uint8_t { MODEM_MODES = MODE_MANUAL_ANSWER + 1 };
static_assert(sizeof MODE_COMMANDS / sizeof MODE_COMMANDS[0] == MODEM_MODES, "a command for each kind of modem session");

// The modem's final result codes, in their verbal form, that end a call
// attempt, each with what it means after each kind of session (null: the
// wait goes on). The meanings hold on a telephone line and for an emulated
// modem that places calls over the internet alike: there a dial to a
// machine that is already in a call gives NO CARRIER, not BUSY, and a
// manual answer with nothing ringing gives ERROR. With auto-answer only
// ERROR ends the wait, for the modem stays ready after a call that failed.
// Numeric codes are not read: a connect response may itself be a number.
struct ModemAnswer {
    const char* words;
    const char* meaning[MODEM_MODES];  // by SessionMode
};
enum : uint8_t { ANSWER_NO_CARRIER, MODEM_ANSWER_COUNT = 6 };
const char NOT_TAKEN[] = "the other line is in use; try again later";
const char NO_LINE[] = "no phone line on the modem; check the cable";
const ModemAnswer MODEM_ANSWERS[] = {
    {"NO CARRIER", {"the line is busy, or nobody answered the call", nullptr,
                    "no call to answer, or the caller hung up"}},  // ANSWER_NO_CARRIER
    {"BUSY", {NOT_TAKEN, nullptr, NOT_TAKEN}},
    {"NO DIALTONE", {NO_LINE, nullptr, NO_LINE}},
    {"NO DIAL TONE", {NO_LINE, nullptr, NO_LINE}},
    {"NO ANSWER", {"the other side did not answer; try again later", nullptr,
                   "the other side did not answer; try again later"}},
    {"ERROR", {"the command was refused; check the command and number", "the command was refused; check the command",
               "nothing rang, or the command was refused"}},
};
static_assert(sizeof MODEM_ANSWERS / sizeof MODEM_ANSWERS[0] == MODEM_ANSWER_COUNT, "the answers as counted");

// The modem's lines as the wait gathers them. A line longer than the
// longest answer is only shown as the modem's line while the wait goes on
// when it fits; the connect line and an answer with the modem's own words
// after it ("ERROR: why") are kept up to MODEM_LINE_LONGEST characters.
enum : uint16_t { ANSWER_LONGEST = 12, MODEM_LINE_LONGEST = 64 };
static_assert(sizeof "NO DIAL TONE" - 1 == ANSWER_LONGEST, "the longest answer");

// What the modem says when the call has ended.
const char* const NO_CARRIER_TEXT = MODEM_ANSWERS[ANSWER_NO_CARRIER].words;

bool modem_heard;  // a byte came from the modem since the initialisation command

// The row below the status lines, where the wait shows the modem's last
// line (null: none, the row is blanked). A screen too short to have that
// row free above the notice rows shows nothing there.
void modem_line_row(const char* text) {
    int16_t row = session_status_row();
    if (row > scr_height() - 3) return;
    scr_clear_eol(STATUS_COLUMN, row);
    if (text) scr_puts(STATUS_COLUMN, row, text);
    scr_gotoxy(STATUS_COLUMN, row);
}

// ESC: the session ends at once, with the modem's row cleared, a status
// line and the line let go; no further command goes out. Always 0.
int16_t aborted_by_user() {
    modem_line_row(nullptr);
    return session_aborted();
}

// A pause of `seconds`, tick for tick as wait_seconds, in which ESC ends
// the session: 1 when it ran out, 0 after the abort. What the modem sends
// meanwhile stays in the ring.
int16_t pause_or_abort(int16_t seconds) {
    uint32_t start = ticks_now();
    uint32_t limit = (uint32_t)seconds * SESSION_SECOND_TICKS;
    while (ticks_since(start) < limit)
        if (session_escape()) return aborted_by_user();
    return 1;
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

// Whether the initialisation command may leave a working modem silent: a
// line that is not an AT command (a modem answers none), or one whose last
// Q command has a value other than 0 (Q1: no result codes; on some modems
// Q2: none when answering). Q alone is Q0; a Q after &, \ or % is another
// command (&Q5: an error-correction mode). Echo off (E0) still leaves the
// result codes, and ATZ or AT&F are not followed into the stored profile.
bool results_silenced(const char* init) {
    while (*init == CHAR_BLANK) ++init;
    if ((init[0] | 0x20) != 'a' || (init[1] | 0x20) != 't') return true;
    bool quiet = false;
    for (const char* p = init + 2; *p; ++p) {
        if ((*p | 0x20) != 'q' || strchr("&\\%", p[-1])) continue;
        quiet = p[1] >= '1' && p[1] <= '9';
    }
    return quiet;
}

// The modem's current line: CR or LF ends it, blanks around it are left
// out. `cut`: its start was lost (the line the wait begins in may have
// lost it with the bytes com_puts threw away) or it was longer than the
// buffer; such a line is no answer.
struct ModemLine {
    char text[MODEM_LINE_LONGEST + 1];
    uint16_t length;
    uint16_t blanks;  // blanks after the last byte kept, kept only if more follows
    bool cut;
};
ModemLine line;
bool connect_line_open;  // the connect response came and its line has not ended yet

void line_start(bool cut) {
    line.length = line.blanks = 0;
    line.cut = cut;
    line.text[0] = '\0';
}

// Take one received byte into the line: true when it ended the line.
bool line_take(uint8_t c) {
    if (c == CHAR_CR || c == CHAR_LF) return true;
    if (c == CHAR_BLANK) {
        if (line.length > 0) ++line.blanks;
        return false;
    }
    if (line.length + line.blanks >= MODEM_LINE_LONGEST) {
        line.cut = true;
        return false;
    }
    for (; line.blanks > 0; --line.blanks) line.text[line.length++] = CHAR_BLANK;
    line.text[line.length++] = (char)c;
    line.text[line.length] = '\0';
    return false;
}

// The answer a line is, or -1: its words alone, or followed by a colon and
// the modem's own words on why, which `why` then points to (else null).
int16_t modem_answer(const char* text, const char** why) {
    for (int16_t i = 0; i < MODEM_ANSWER_COUNT; ++i) {
        uint16_t n = (uint16_t)strlen(MODEM_ANSWERS[i].words);
        if (strncmp(text, MODEM_ANSWERS[i].words, n) != 0) continue;
        if (text[n] != '\0' && text[n] != CHAR_COLON) continue;
        const char* rest = text + n + (text[n] ? 1 : 0);
        while (*rest == CHAR_BLANK) ++rest;
        *why = *rest ? rest : nullptr;
        return i;
    }
    return -1;
}

const char* modem_said(const char* words) {
    str_format(session_text, sizeof session_text, "Modem said %s", words);
    return session_text;
}

// Take one received byte into the line. At the end of a whole line: the
// answer it is when that ends the wait in this kind of session (the line
// then stays as it is, for the box), else a line that fits shows on the
// modem's row and the next line begins. -1 when the wait goes on.
int16_t gather_line(uint8_t c, SessionMode mode, const char** why) {
    if (!line_take(c)) return -1;
    int16_t answer = -1;
    if (!line.cut && line.length > 0) {
        answer = modem_answer(line.text, why);
        if (answer >= 0 && !MODEM_ANSWERS[answer].meaning[mode]) answer = -1;
        if (answer < 0 && line.length <= ANSWER_LONGEST) modem_line_row(modem_said(line.text));
    }
    if (answer < 0) line_start(false);
    return answer;
}

// The connect line, as far as it came, as a status line.
void show_connect_line() {
    connect_line_open = false;
    if (line.length == 0) return;
    session_status(modem_said(line.text));
    session_park_cursor();
}

// How the pause after the connect ended.
enum PauseEnd : int16_t { CALL_HOLDS, CALL_LOST, CALL_ABORTED };

// The pause of `seconds` after the connect, tick for tick as wait_seconds,
// with the driver still hooked: CALL_LOST as soon as the modem reports NO
// CARRIER (a call refused at once: CONNECT, then NO CARRIER) or the carrier
// drops after having been up, CALL_ABORTED on ESC, else CALL_HOLDS. A
// carrier that never comes up is no failure: some modems and cables never
// raise it. The rest of the connect line shows as a status line once it
// has ended, or as far as it came when the pause is over.
PauseEnd connection_holds(int16_t seconds) {
    bool carrier_seen = com_carrier() != 0;  // as the connect response came
    uint32_t start = ticks_now();
    uint32_t limit = (uint32_t)seconds * SESSION_SECOND_TICKS;
    uint16_t matched = 0;
    while (ticks_since(start) < limit) {
        if (session_escape()) return CALL_ABORTED;
        if (com_carrier()) carrier_seen = true;
        else if (carrier_seen) return CALL_LOST;
        int16_t c = com_getc();
        if (c < 0) continue;
        if (connect_line_open && line_take((uint8_t)c)) show_connect_line();
        matched = connect_match_step(NO_CARRIER_TEXT, matched, (uint8_t)c);
        if (!NO_CARRIER_TEXT[matched]) return CALL_LOST;
    }
    if (connect_line_open) show_connect_line();
    return CALL_HOLDS;
}

// The wait for the modem's connect response, for as long as the time-out
// setting allows. 1: it came in time; 0: ESC, the time-out or one of the
// modem's final answers ended the wait, which is reported and the line let go.
int16_t await_connect(SessionMode mode) {
    session_status("Press ESC to abort connection");
    session_status("Waiting for modem to connect...");
    scr_gotoxy(STATUS_COLUMN, session_status_row());

    uint32_t limit = session_timeout_ticks();
    uint32_t start = ticks_now();
    const char* response = setting_value(SETTING_MODEM_CONNECT);
    uint16_t response_length = (uint16_t)strlen(response);
    uint16_t matched = 0;
    int16_t answer = -1;
    const char* why = nullptr;
    line_start(true);
    connect_line_open = false;
    for (;;) {
        if (ticks_since(start) >= limit) break;
        if (session_escape()) return aborted_by_user();
        if (com_rx_empty()) continue;
        int16_t c = com_getc();
        if (c < 0) continue;
        modem_heard = true;
        answer = gather_line((uint8_t)c, mode, &why);
        if (answer >= 0) break;
        if (response_length != 0) {  // an empty response never matches
            matched = connect_match_step(response, matched, (uint8_t)c);
            if (matched == response_length) break;
        }
    }
    if (answer >= 0) {
        session_park_cursor();
        session_fail(modem_said(MODEM_ANSWERS[answer].words), why ? why : MODEM_ANSWERS[answer].meaning[mode]);
        return 0;
    }
    // The clock decides, not the way out of the loop.
    if (ticks_since(start) >= limit) {
        session_fail(MSG_TIMEOUT, modem_heard ? nullptr : DETAIL_SILENT);
        return 0;
    }
    modem_line_row(nullptr);  // the modem's last line gives way to the result
    connect_line_open = true;
    return 1;
}

void discard_received() {
    for (; !com_rx_empty(); com_getc()) modem_heard = true;
}

// After the pause that follows the initialisation command: 1 when the
// modem has answered it with a byte at least, or the command may have
// silenced it; else 0 after an error box that names the channel, before
// any other command goes out.
int16_t modem_answered(const char* init) {
    if (modem_heard || !com_rx_empty() || results_silenced(init)) return 1;
    str_format(session_text, sizeof session_text, DETAIL_SILENT_FORMAT, (int)active_channel,
               (unsigned)com_port_base(), (int)com_open_irq);
    session_park_cursor();
    session_fail(MSG_SILENT, session_text);
    return 0;
}

// The initialisation command and its pause, then the command of the
// session's kind and its pause: 1 when both went out and the pauses ran
// out, else 0 after a box or the abort.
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
    if (!pause_or_abort(AFTER_INIT_SECONDS) || !session_irq_heard() || !modem_answered(init)) return 0;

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
    return pause_or_abort(AFTER_COMMAND_SECONDS);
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
    if (!send_commands(mode) || !await_connect(mode) || !session_irq_heard()) return 0;
    session_status("Connection successful");
    session_park_cursor();
    switch (connection_holds(SESSION_PAUSE_SECONDS)) {
    case CALL_HOLDS: return 1;
    case CALL_ABORTED: return aborted_by_user();
    case CALL_LOST: break;
    }
    session_fail(MSG_LOST);
    return 0;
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

