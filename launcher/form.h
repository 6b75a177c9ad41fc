// The main settings form.
#pragma once
#include <stdint.h>

extern int16_t form_start_requested;

// 0 when the user left with ESC, 1 when a session is to be started.
int16_t form_run();
// The start row's edit handler: asks form_run to start a session.
void form_request_start(const char* label, char* value, int16_t width);
