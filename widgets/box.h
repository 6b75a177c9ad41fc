// What the modal boxes and the screens built of them share: the framed box
// with its shadow, the list markers (console/glyphs.h), the drain of keys typed before a box
// appeared, and the help line about the keys that move and edit.
#pragma once
#include <stdint.h>
#include "console/glyphs.h"
#include "console/palette.h"

// The shadow (black, one cell right and one row down), the box in
// its look, and the rule along its top and bottom rows. The
// box's colours stay set. Cells off the screen are left out.
void box_draw(int16_t x, int16_t y, int16_t width, int16_t height, Look look);

// Read and discard every key that is waiting.
void keys_drain();

// The help line of the form and the directory, centred on `row` in white on
// blue; a shorter wording where the screen is narrower than the whole line.
void draw_move_help(int16_t row);
