// Key script parser (see keyscript.h for the script language).
#include "tools/script/keyscript.h"
#include <string.h>
#include "platform/pc_keys.h"

namespace {

// One row of the name table. The lookup walks the table until it meets a null name, so the row
// that ends it must stay last.
struct NamedKey {
    const char* name;
    uint16_t bios_key;
};

// Keys with names, as the BIOS keyboard service returns them from AH=00h.
constexpr NamedKey NAMED_KEYS[] = {
    {"ENTER", BIOS_KEY_ENTER},   {"ESC", BIOS_KEY_ESC},     {"TAB", BIOS_KEY_TAB},
    {"SHIFT-TAB", BIOS_KEY_SHIFT_TAB}, {"BKSP", BIOS_KEY_BACKSPACE}, {"DEL", BIOS_KEY_DEL},
    {"INS", BIOS_KEY_INS},       {"UP", BIOS_KEY_UP},       {"DOWN", BIOS_KEY_DOWN},
    {"LEFT", BIOS_KEY_LEFT},     {"RIGHT", BIOS_KEY_RIGHT}, {"HOME", BIOS_KEY_HOME},
    {"END", BIOS_KEY_END},       {"PGUP", BIOS_KEY_PGUP},   {"PGDN", BIOS_KEY_PGDN},
    {"SPACE", BIOS_KEY_SPACE},   {"F1", bios_key_f(1)},     {"F2", bios_key_f(2)},
    {"F3", bios_key_f(3)},       {"F4", bios_key_f(4)},     {"F5", bios_key_f(5)},
    {"F6", bios_key_f(6)},       {"F7", bios_key_f(7)},     {"F8", bios_key_f(8)},
    {"F9", bios_key_f(9)},       {"F10", bios_key_f(10)},   {"CTRL-BREAK", BIOS_KEY_CTRL_BREAK},
    {nullptr, 0},
};

// The scan code of the key of letter c (upper case).
uint8_t letter_scan(char c) { return ASCII_SCAN[(uint8_t)(c - 'A' + 'a')]; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// The name must be in upper case, since only the text is folded. The test for 0 stops the loop at
// the end of a name shorter than the text, and the last test refuses a text that is only the start
// of a name: "EN" is not END.
bool same_name(const char* name, const char* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i)
        if (name[i] == 0 || name[i] != upper(text[i])) return false;
    return name[length] == 0;
}

// The first bytes of text are `prefix` (upper case), letter case ignored.
bool starts_with(const char* text, uint16_t length, const char* prefix) {
    uint16_t n = (uint16_t)strlen(prefix);
    if (length < n) return false;
    for (uint16_t i = 0; i < n; ++i)
        if (upper(text[i]) != prefix[i]) return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The carriage return counts as a blank, so a script with DOS line ends parses like one without;
// lines are counted at the line feed alone.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// The scan code goes into the high byte and the character into the low one: 'a' with scan code 1Eh
// gives 1E61h.
int32_t keyscript_char_key(uint8_t ch) {
    if (ch < 32 || ch > 126) return -1;
    return (int32_t)(ASCII_SCAN[ch] << 8 | ch);
}

// The table is searched first, then the forms with a fixed length are tried. The result is wider
// than a keystroke word so that -1 differs from every word, FFFFh included.
int32_t keyscript_key_name(const char* name, uint16_t length) {
    for (const NamedKey* k = NAMED_KEYS; k->name; ++k)
        if (same_name(k->name, name, length)) return k->bios_key;
    // Exactly four digits are taken: 0x1C0D grows as 1h, 1Ch, 1C0h, 1C0Dh, while 0x1C0 is an
    // unknown name.
    if (length == 6 && (name[0] == '0') && (name[1] == 'x' || name[1] == 'X')) {
        int32_t value = 0;
        for (int i = 2; i < 6; ++i) {
            int d = hex_digit(name[i]);
            if (d < 0) return -1;
            value = value << 4 | d;
        }
        return value;
    }
    if (length == 5 && starts_with(name, length, "ALT-")) {
        char c = upper(name[4]);
        if (c >= 'A' && c <= 'Z') return letter_scan(c) << 8;
        // This relies on the scan codes of ALT-1 to ALT-9 being consecutive; ALT-3 is the first
        // one plus 2. Zero sorts before '1' as a character, so it has its own case.
        if (c >= '1' && c <= '9') return (SCAN_ALT_1 + (c - '1')) << 8;
        if (c == '0') return SCAN_ALT_0 << 8;
        return -1;
    }
    if (length == 6 && starts_with(name, length, "CTRL-")) {
        char c = upper(name[5]);
        if (c >= 'A' && c <= 'Z') return letter_scan(c) << 8 | (c - 'A' + 1);
        return -1;
    }
    return -1;
}

// WAIT and AHEAD store no key: they leave marks that the next call of add takes up. After a
// failure the keys already stored stay in the array, but the caller gets only -1.
int32_t keyscript_parse(const char* text, uint32_t length, ScriptKey* keys, uint16_t capacity,
                        ScriptError* error) {
    uint32_t pos = 0;
    uint16_t line = 1;
    uint32_t line_start = 0;
    int32_t count = 0;
    bool timed = false;        // a WAIT is pending for the next key
    bool ahead = false;        // an AHEAD is pending for the next key
    uint32_t wait_ticks = 0;

    // The column is counted from the start of the current line, so this must be called before the
    // line count moves past the position given.
    auto fail = [&](uint32_t at, const char* message) -> int32_t {
        error->line = line;
        error->column = (uint16_t)(at - line_start + 1);
        error->message = message;
        return -1;
    };
    auto add = [&](uint16_t bios_key, uint32_t at) -> bool {
        if (count >= capacity) {
            fail(at, "too many keys");
            return false;
        }
        ScriptKey& k = keys[count++];
        k.bios_key = bios_key;
        k.wait_ticks = (uint16_t)wait_ticks;
        k.flags = (uint16_t)((timed ? SCRIPT_KEY_TIMED : 0) | (ahead ? SCRIPT_KEY_AHEAD : 0));
        k.line = line;
        // The marks hold for one key only. After WAIT 5 the text "ab" gives a timed 'a' with 5
        // ticks and a plain 'b'.
        timed = false;
        ahead = false;
        wait_ticks = 0;
        return true;
    };

    while (pos < length) {
        char c = text[pos];
        if (c == '\n') {
            ++pos;
            ++line;
            line_start = pos;
            continue;
        }
        if (is_blank(c)) {
            ++pos;
            continue;
        }
        // The line feed is left in place for the branch above, which counts the line.
        if (c == '#') {
            while (pos < length && text[pos] != '\n') ++pos;
            continue;
        }
        uint32_t start = pos;
        if (c == '"') {
            ++pos;
            for (;;) {
                if (pos >= length || text[pos] == '\n') return fail(start, "unterminated text");
                char t = text[pos++];
                if (t == '"') break;
                if (t == '\\') {
                    // The escaped character replaces the backslash and goes on to be typed, so an
                    // escaped quote does not end the text.
                    if (pos >= length || (text[pos] != '"' && text[pos] != '\\'))
                        return fail(pos - 1, "only \\\" and \\\\ may follow a backslash");
                    t = text[pos++];
                }
                int32_t key = keyscript_char_key((uint8_t)t);
                if (key < 0) return fail(pos - 1, "not a printable character");
                if (!add((uint16_t)key, pos - 1)) return -1;
            }
            continue;
        }
        while (pos < length && !is_blank(text[pos]) && text[pos] != '"' && text[pos] != '#') ++pos;
        // A word also ends at a quote or "#", so a key name and a text may stand together without
        // a blank.
        uint16_t word_length = (uint16_t)(pos - start);
        if (same_name("WAIT", text + start, word_length)) {
            while (pos < length && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
            uint32_t number_start = pos;
            uint32_t n = 0;
            while (pos < length && text[pos] >= '0' && text[pos] <= '9') {
                n = n * 10 + (uint32_t)(text[pos] - '0');
                // Testing after each digit keeps n from overflowing, however many digits follow.
                if (n > 0xFFFF) return fail(number_start, "wait too long");
                ++pos;
            }
            // A number must stand on the same line and end cleanly: WAIT 5x is refused, and so is
            // a quote straight after the digits.
            if (pos == number_start || (pos < length && !is_blank(text[pos]) && text[pos] != '#'))
                return fail(number_start, "WAIT needs a number of ticks");
            timed = true;
            // Several WAITs before one key add up: 40000 and 30000 make 70000, which does not fit
            // the key's 16-bit field and is refused.
            wait_ticks += n;
            if (wait_ticks > 0xFFFF) return fail(number_start, "wait too long");
            continue;
        }
        if (same_name("AHEAD", text + start, word_length)) {
            if (count == 0) return fail(start, "AHEAD needs a key before it");
            ahead = true;
            continue;
        }
        int32_t key = keyscript_key_name(text + start, word_length);
        if (key < 0) return fail(start, "unknown key name");
        if (!add((uint16_t)key, start)) return -1;
    }
    return count;
}
