// The red error box: one message in a framed box centred on the screen,
// closed by any key. The box stays on the screen; the caller repaints.
#pragma once
#include "console/keyboard.h"

enum : int16_t { ERROR_TEXT_SIZE = 512 };  // the composed line: 511 characters and the terminator

// Show message, and ":  " and detail when detail is neither null nor empty;
// keys typed before the box appeared are discarded. Returns the key that
// closed the box.
KeyCode error_box(const char* message, const char* detail);
