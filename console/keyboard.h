// The keyboard and the console guards.
//
// Every key vsmodem reads comes through kbd_getkey as a KeyCode: the character
// code 1-255 of a keystroke, or 256 plus the BIOS scan code when the character
// byte is 0. While the guards are installed, Ctrl-C and Ctrl-Break do not end
// the program and a critical disk error makes the DOS call fail instead of
// asking the user.
#pragma once
#include <stdint.h>
#include "platform/cpu.h"

typedef int16_t KeyCode;

enum : KeyCode {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_SPACE = 32,
    KEY_EXTENDED = 256,  // added to the scan code of a key without a character
    KEY_F1 = 315,
    KEY_F2 = 316,
    KEY_F10 = 324,
    KEY_HOME = 327,
    KEY_UP = 328,
    KEY_PGUP = 329,
    KEY_LEFT = 331,
    KEY_RIGHT = 333,
    KEY_END = 335,
    KEY_DOWN = 336,
    KEY_PGDN = 337,
    KEY_DEL = 339,
};

int16_t kbd_hit();      // 1 when a character waits (it stays waiting), else 0
KeyCode kbd_getkey();   // the next keystroke; waits for one

extern FarAddr guards_old_int24;
extern FarAddr guards_old_int23;

void guards_install();
void guards_remove();
