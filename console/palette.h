// The screens' colours: every foreground/background pair vsmodem's screens,
// its widgets and its help viewer draw in, named by its role.
#pragma once
#include <stdint.h>
#include "console/screen.h"

struct Look {
    int16_t foreground, background;
};

constexpr Look LOOK_WORK = {COLOUR_WHITE, COLOUR_BLUE};         // the work area, its labels, help lines and fields being edited
constexpr Look LOOK_BAR = {COLOUR_BLACK, COLOUR_LIGHT_GREY};    // title and notice rows, values, boxes, status rows, the selected line
constexpr Look LOOK_BAR_START = {COLOUR_RED, COLOUR_LIGHT_GREY};  // the form's start rows
constexpr Look LOOK_SHADOW = {COLOUR_BLACK, COLOUR_BLACK};      // a box's shadow
constexpr Look LOOK_ERROR_BOX = {COLOUR_WHITE, COLOUR_RED};
constexpr Look LOOK_HELP_TEXT = {COLOUR_LIGHT_GREY, COLOUR_BLUE};
constexpr Look LOOK_HELP_BOLD = {COLOUR_WHITE, COLOUR_BLUE};
constexpr Look LOOK_HELP_UNDERLINED = {COLOUR_LIGHT_CYAN, COLOUR_BLUE};
constexpr Look LOOK_DOS = {COLOUR_LIGHT_GREY, COLOUR_BLACK};    // DOS's screen: the exit image's plain text

// The exit image's own.
constexpr Look LOOK_EXIT_FRAME = {COLOUR_LIGHT_CYAN, COLOUR_BLUE};
constexpr Look LOOK_EXIT_NAME = {COLOUR_YELLOW, COLOUR_BLUE};
constexpr Look LOOK_EXIT_HEADING = {COLOUR_WHITE, COLOUR_BLACK};
constexpr Look LOOK_EXIT_KEY = {COLOUR_YELLOW, COLOUR_BLACK};

inline void scr_set_look(Look look) { scr_set_color(look.foreground, look.background); }

// The text attribute byte of a look (background in the high nibble).
constexpr uint8_t look_attribute(Look look) { return (uint8_t)(look.background << 4 | look.foreground); }
