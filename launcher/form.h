// The main settings form: every row of the settings table as a label and a
// value field, a pair of markers on the current row, the row's own edit
// handler on Enter, help on F1; ESC ends the launcher, and F10 or Enter on
// the start row asks for a session.
#pragma once
#include <stdint.h>

enum : int16_t {
    FORM_VALUE_COLUMN = 36,  // where the value fields start
    FORM_ALL_ROWS = -1,      // form_draw_rows: every row
};

// 1 once the start row's handler has run; cleared by form_run on entry.
extern int16_t form_start_requested;

// 0 when the user left with ESC, 1 when a session is to be started.
int16_t form_run();
// Draw one row of the table (`which`), or every row (FORM_ALL_ROWS); the
// row whose index is `current` gets the markers.
void form_draw_rows(int16_t which, int16_t current);
// The start row's edit handler: asks form_run to start a session.
void form_request_start(const char* label, char* value, int16_t width);
