// The telephone directory editor, the edit handler of the telephone number row.
#pragma once
#include <stdint.h>

void phone_directory(const char* label, char* value, int16_t width);
