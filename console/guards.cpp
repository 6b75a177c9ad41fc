// The Ctrl-C and critical-error guards: while installed, Ctrl-C and
// Ctrl-Break do not end the program, and a critical disk error makes the DOS
// call that met it fail instead of asking the user what to do.
#include "console/keyboard.h"
#include "platform/dos.h"
#include "platform/isr.h"

FarAddr guards_old_int24;
FarAddr guards_old_int23;

namespace {

enum : uint8_t { CRITICAL_ERROR_FAIL = 3 };  // the "fail" action of INT 24h

// INT 24h: answer "fail"; DOS then ends the interrupted function with the
// carry flag set, and the program's own error path runs.
ISR_RESIDENT void guards_on_critical_error(IntFrame& frame) { frame.al = CRITICAL_ERROR_FAIL; }

// INT 23h: return with every register as it was, so DOS carries on with the
// interrupted function and the program is not ended.
ISR_RESIDENT void guards_on_ctrl_c(IntFrame&) {}

}  // namespace

void guards_install() {
    cpu_cli();
    guards_old_int24 = dos_get_vector(INT_DOS_CRITICAL);
    dos_set_vector(INT_DOS_CRITICAL, isr_entry(ISR_SLOT_CRITICAL_ERROR, guards_on_critical_error));
    guards_old_int23 = dos_get_vector(INT_DOS_CTRL_C);
    dos_set_vector(INT_DOS_CTRL_C, isr_entry(ISR_SLOT_CTRL_C, guards_on_ctrl_c));
    cpu_sti();
}

void guards_remove() {
    dos_set_vector(INT_DOS_CRITICAL, guards_old_int24);
    dos_set_vector(INT_DOS_CTRL_C, guards_old_int23);
}
