// The pick list: a modal box centred on the screen with one line per choice
// and a pair of markers on the current one, and the five pick handlers of the
// settings table that choose a value from a fixed list with it.
//
// The box stays on the screen when the list returns; the caller repaints.
#pragma once
#include <stdint.h>
#include "console/keyboard.h"

enum : KeyCode { PICK_NO_CANCEL_KEY = -1 };  // no key makes the list return -1

// Let the user choose one of `items` (ended by a null pointer or an empty
// text; at least one item). The list opens on the first item equal to
// `current` when ASCII letter case is ignored, else on item 0. Returns the
// chosen index: on Enter the marked item, on ESC the item it opened on, and
// -1 on `cancel_key`, which is tested before every other key. An empty list
// returns -1 at once.
int16_t pick_list(const char* title, const char* const* items, const char* current, KeyCode cancel_key);

// Edit handlers (label, value buffer, width): open the row's list on its
// value and store the chosen item's text in the buffer.
void pick_timeout(const char* label, char* value, int16_t width);
void pick_channel(const char* label, char* value, int16_t width);
void pick_speed(const char* label, char* value, int16_t width);
void pick_handshake(const char* label, char* value, int16_t width);
void pick_mission(const char* label, char* value, int16_t width);
