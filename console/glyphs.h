// Code page 437 characters the screens draw as signs: each once by its
// shape, as a character and, for texts, as a string, and the roles the
// screens give them.
#pragma once
#include <stdint.h>

enum : uint8_t {
    CP437_TRIANGLE_RIGHT = 16,       // a solid triangle pointing right
    CP437_TRIANGLE_LEFT = 17,        // ... pointing left
    CP437_ARROW_UP = 24,
    CP437_ARROW_DOWN = 25,
    CP437_ARROW_RIGHT = 26,
    CP437_ARROW_LEFT = 27,
    CP437_LINE_VERTICAL = 179,       // single line
    CP437_DOUBLE_VERTICAL = 186,     // double lines
    CP437_DOUBLE_TOP_RIGHT = 187,
    CP437_DOUBLE_BOTTOM_RIGHT = 188,
    CP437_DOUBLE_BOTTOM_LEFT = 200,
    CP437_DOUBLE_TOP_LEFT = 201,
    CP437_DOUBLE_HORIZONTAL = 205,
};

// The same signs as string literals, to be joined with the texts around them.
#define CP437_S_ARROW_UP "\x18"
#define CP437_S_ARROW_DOWN "\x19"
#define CP437_S_ARROW_RIGHT "\x1A"
#define CP437_S_ARROW_LEFT "\x1B"
#define CP437_S_LINE_VERTICAL "\xB3"

static_assert((uint8_t)CP437_S_ARROW_UP[0] == CP437_ARROW_UP && (uint8_t)CP437_S_ARROW_DOWN[0] == CP437_ARROW_DOWN &&
                  (uint8_t)CP437_S_ARROW_RIGHT[0] == CP437_ARROW_RIGHT &&
                  (uint8_t)CP437_S_ARROW_LEFT[0] == CP437_ARROW_LEFT &&
                  (uint8_t)CP437_S_LINE_VERTICAL[0] == CP437_LINE_VERTICAL,
              "each sign's string is its character");

// The roles.
constexpr uint8_t MARKER_LEFT = CP437_TRIANGLE_RIGHT;  // left of the marked line, pointing at it
constexpr uint8_t MARKER_RIGHT = CP437_TRIANGLE_LEFT;  // right of it
constexpr uint8_t MORE_BEFORE = CP437_TRIANGLE_LEFT;   // left of a field: text hidden to the left
constexpr uint8_t MORE_AFTER = CP437_TRIANGLE_RIGHT;   // right of a field: text hidden to the right
constexpr uint8_t BOX_RULE = CP437_DOUBLE_HORIZONTAL;  // along a box's top and bottom rows
