// Code page 437 characters the screens draw as signs.
#pragma once
#include <stdint.h>

enum : uint8_t {
    MARKER_LEFT = 16,   // points right, at the marked line
    MARKER_RIGHT = 17,  // points left
    BOX_RULE = 205,     // the double rule along a box's top and bottom rows
};
