// The telephone directory editor, the edit handler of the telephone number
// row: a screen listing the eight entries of the directory as names and
// numbers, edited in place with the line editor. Leaving (ESC or F10) stores
// the marked entry's number, and its name in brackets, as the setting's value.
#pragma once
#include <stdint.h>

// `value` holds at least PHONE_VALUE_CAPACITY + 1 bytes; label and width are
// not used. The directory (phone_entries) is edited in place.
void phone_directory(const char* label, char* value, int16_t width);
