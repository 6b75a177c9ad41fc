// Keys through the BIOS and the standard-input status through DOS.
#include "console/keyboard.h"
#include "platform/bios_services.h"
#include "platform/dos.h"

namespace {

enum : uint8_t {
    STDIN_CHARACTER_WAITING = 0xFF,
};

}  // namespace

int16_t kbd_hit() {
    // DOS answers from the keyboard buffer without taking the key, and checks
    // for a pending Ctrl-C or Ctrl-Break on the way.
    return dos_stdin_ready() == STDIN_CHARACTER_WAITING ? 1 : 0;
}

KeyCode kbd_getkey() {
    Regs r{};
    r.ah = KEYBOARD_READ;
    cpu_int(INT_KEYBOARD, r);
    return r.al != 0 ? (KeyCode)r.al : (KeyCode)(KEY_EXTENDED + r.ah);
}
