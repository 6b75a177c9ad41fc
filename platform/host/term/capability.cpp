// Terminal capabilities written straight to standard output, for text printed
// after curses has given the terminal back. Kept apart because <term.h>
// defines macros (columns, lines) that clash with other names.
#include "platform/host/term/capability.h"
#include <curses.h>
#include <stdio.h>
#include <term.h>

namespace {
int put_char(int c) { return putchar(c); }
}  // namespace

void put_capability(const char* name, int arg) {
    char* cap = tigetstr(name);
    if (cap == nullptr || cap == (char*)-1) return;
    tputs(arg < 0 ? cap : tiparm(cap, arg), 1, put_char);
}
