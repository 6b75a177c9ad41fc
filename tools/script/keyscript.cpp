// Key script parser (see keyscript.h for the script language).
#include "tools/script/keyscript.h"
#include <string.h>

namespace {

struct NamedKey {
    const char* name;
    uint16_t bios_key;
};

// Keys with names, as the BIOS keyboard service returns them from AH=00h.
constexpr NamedKey NAMED_KEYS[] = {
    {"ENTER", 0x1C0D},      {"ESC", 0x011B},   {"TAB", 0x0F09},   {"SHIFT-TAB", 0x0F00},
    {"BKSP", 0x0E08},       {"DEL", 0x5300},   {"INS", 0x5200},   {"UP", 0x4800},
    {"DOWN", 0x5000},       {"LEFT", 0x4B00},  {"RIGHT", 0x4D00}, {"HOME", 0x4700},
    {"END", 0x4F00},        {"PGUP", 0x4900},  {"PGDN", 0x5100},  {"SPACE", 0x3920},
    {"F1", 0x3B00},         {"F2", 0x3C00},    {"F3", 0x3D00},    {"F4", 0x3E00},
    {"F5", 0x3F00},         {"F6", 0x4000},    {"F7", 0x4100},    {"F8", 0x4200},
    {"F9", 0x4300},         {"F10", 0x4400},   {"CTRL-BREAK", 0x0000},
    {nullptr, 0},
};

// Scan codes of the letters a-z on a US keyboard.
constexpr uint8_t LETTER_SCAN[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Scan codes of the printable characters 32-126 that are not letters, in
// character order; 0 marks a letter (taken from LETTER_SCAN).
constexpr uint8_t CHAR_SCAN[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // @ A-O
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // P-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,              // [ \ ] ^ _ `
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // a-p
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // q-z
    0x1A, 0x2B, 0x1B, 0x29,                          // { | } ~
};

// Scan codes of Alt+1 .. Alt+9, Alt+0.
constexpr uint8_t ALT_DIGIT_SCAN_FIRST = 0x78;

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int32_t keyscript_char_key(uint8_t ch) {
    if (ch < 32 || ch > 126) return -1;
    uint8_t scan = CHAR_SCAN[ch - 32];
    if (ch >= 'A' && ch <= 'Z') scan = LETTER_SCAN[ch - 'A'];
    if (ch >= 'a' && ch <= 'z') scan = LETTER_SCAN[ch - 'a'];
    return (int32_t)(scan << 8 | ch);
}

int32_t keyscript_key_name(const char* name, uint16_t length) {
    for (const NamedKey* k = NAMED_KEYS; k->name; ++k)
        if (same_name(k->name, name, length)) return k->bios_key;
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
        if (c >= 'A' && c <= 'Z') return LETTER_SCAN[c - 'A'] << 8;
        if (c >= '1' && c <= '9') return (ALT_DIGIT_SCAN_FIRST + (c - '1')) << 8;
        if (c == '0') return (ALT_DIGIT_SCAN_FIRST + 9) << 8;
        return -1;
    }
    if (length == 6 && starts_with(name, length, "CTRL-")) {
        char c = upper(name[5]);
        if (c >= 'A' && c <= 'Z') return LETTER_SCAN[c - 'A'] << 8 | (c - 'A' + 1);
        return -1;
    }
    return -1;
}

int32_t keyscript_parse(const char* text, uint32_t length, ScriptKey* keys, uint16_t capacity,
                        ScriptError* error) {
    uint32_t pos = 0;
    uint16_t line = 1;
    uint32_t line_start = 0;
    int32_t count = 0;
    bool timed = false;        // a WAIT is pending for the next key
    bool ahead = false;        // an AHEAD is pending for the next key
    uint32_t wait_ticks = 0;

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
        uint16_t word_length = (uint16_t)(pos - start);
        if (same_name("WAIT", text + start, word_length)) {
            while (pos < length && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
            uint32_t number_start = pos;
            uint32_t n = 0;
            while (pos < length && text[pos] >= '0' && text[pos] <= '9') {
                n = n * 10 + (uint32_t)(text[pos] - '0');
                if (n > 0xFFFF) return fail(number_start, "wait too long");
                ++pos;
            }
            if (pos == number_start || (pos < length && !is_blank(text[pos]) && text[pos] != '#'))
                return fail(number_start, "WAIT needs a number of ticks");
            timed = true;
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
