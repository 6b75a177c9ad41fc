// Key scripts: the keystrokes a test types into a program, with their timing.
//
// The same parser runs inside the DOS key feeder and in the host programs
// that replay a script on the simulated PC, so both targets get exactly the
// same keys. It needs nothing beyond <stdint.h> and the DOS run-time's
// string functions, and never allocates.
//
// Script text: tokens separated by blanks, tabs or line ends; "#" outside
// quotes starts a comment to the end of the line. Key names are matched
// without regard to letter case:
//   ENTER ESC TAB SHIFT-TAB BKSP DEL INS UP DOWN LEFT RIGHT HOME END PGUP PGDN
//   SPACE F1..F10 CTRL-BREAK
//   ALT-<letter or digit>   (character byte 0, the key's scan code)
//   CTRL-<letter>           (character 1-26, the letter's scan code)
//   "text"                  each printable character as the key that types it
//                           on a US keyboard; \" and \\ inside the quotes
//   0xHHHH                  any BIOS keystroke word, scan code high
//   WAIT n                  the next key is timed: it is typed n ticks after
//                           the previous one, whether or not the program is
//                           waiting for a key (for screens that poll)
//   AHEAD                   the next key is typed together with the previous
//                           one, straight behind it in the keyboard ring, so
//                           that it waits there before the program asks
//                           (typed-ahead keys); while the ring is full it
//                           stays a plain key
// A key without WAIT is typed when the program next waits for a key.
#pragma once
#include <stdint.h>

enum : uint16_t {
    SCRIPT_RING_KEYS = 15,      // keys the BIOS keyboard ring holds
    SCRIPT_KEY_TIMED = 0x0001,  // delivered wait_ticks after the previous key
    SCRIPT_KEY_AHEAD = 0x0002,  // typed at once behind the previous key
};

// One keystroke of a script, in the layout the DOS feeder's resident code reads.
struct ScriptKey {
    uint16_t bios_key;    // scan code in the high byte, character in the low byte
    uint16_t wait_ticks;  // for a timed key: ticks after the previous key
    uint16_t flags;       // SCRIPT_KEY_*
    uint16_t line;        // script line the key came from
};
static_assert(sizeof(ScriptKey) == 8, "the feeder's resident code indexes keys by 8");

struct ScriptError {
    uint16_t line;        // 1-based
    uint16_t column;      // 1-based
    const char* message;  // a constant text
};

// Parse `length` bytes of script text into at most `capacity` keys. Returns
// the number of keys, or -1 with `error` describing the first fault.
int32_t keyscript_parse(const char* text, uint32_t length, ScriptKey* keys, uint16_t capacity,
                        ScriptError* error);

// The BIOS word of one key name (ENTER, ALT-X, F3, 0x1C0D ...), or -1 when
// the name means nothing.
int32_t keyscript_key_name(const char* name, uint16_t length);

// The BIOS word of a printable character (32-126) as typed on a US keyboard,
// or -1 for any other byte.
int32_t keyscript_char_key(uint8_t ch);
