/*
 * Paints framed boxes and the key help line on the console screen, and empties the keyboard queue
 * for callers about to wait for a fresh key.
 */
#include "widgets/box.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "platform/fmt.h"

void box_draw(int16_t x, int16_t y, int16_t width, int16_t height, Look look) {
    // The shadow goes down first; the box then covers all of it but its right column and bottom
    // row.
    scr_set_look(LOOK_SHADOW);
    scr_fill((int16_t)(x + 1), (int16_t)(y + 1), width, height);
    scr_set_look(look);
    scr_fill(x, y, width, height);
    for (int16_t k = 0; k < width; ++k) {
        scr_putc((int16_t)(x + k), y, BOX_RULE);
        scr_putc((int16_t)(x + k), (int16_t)(y + height - 1), BOX_RULE);
    }
}

namespace {

const char MOVE_HELP[] = CP437_S_ARROW_LEFT CP437_S_ARROW_UP CP437_S_ARROW_DOWN CP437_S_ARROW_RIGHT " to move cursor - ENTER to edit field - F10 when done - F1 = help";
const char MOVE_HELP_SHORT[] = CP437_S_ARROW_LEFT CP437_S_ARROW_UP CP437_S_ARROW_DOWN CP437_S_ARROW_RIGHT " move cursor - ENTER edit - F10 done - F1 help";

}  // namespace

void draw_move_help(int16_t row) {
    scr_set_look(LOOK_WORK);
    // A text exactly as wide as the screen still counts as fitting.
    scr_center(row, text_length(MOVE_HELP) <= scr_width() ? MOVE_HELP : MOVE_HELP_SHORT);
}

void keys_drain() {
    while (kbd_hit()) kbd_getkey();
}
