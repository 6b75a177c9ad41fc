// The line editor of the modem command texts.
#pragma once
#include <stdint.h>

// Edit `value` in place in a field of `width` columns.
void edit_line(const char* label, char* value, int16_t width);
