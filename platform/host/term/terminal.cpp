// Placeholder until the ncurses front end lands.
#include "platform/host/term/terminal.h"
bool terminal_start() { return true; }
void terminal_refresh() {}
void terminal_stop() {}
