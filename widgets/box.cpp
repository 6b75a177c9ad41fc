#include "widgets/box.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/fmt.h"

void box_draw(int16_t x, int16_t y, int16_t width, int16_t height, int16_t foreground, int16_t background) {
    scr_set_color(COLOUR_BLACK, COLOUR_BLACK);
    scr_fill((int16_t)(x + 1), (int16_t)(y + 1), width, height);
    scr_set_color(foreground, background);
    scr_fill(x, y, width, height);
    for (int16_t k = 0; k < width; ++k) {
        scr_putc((int16_t)(x + k), y, BOX_RULE);
        scr_putc((int16_t)(x + k), (int16_t)(y + height - 1), BOX_RULE);
    }
}

namespace {

const char MOVE_HELP[] = "\x1B\x18\x19\x1A to move cursor - ENTER to edit field - F10 when done - F1 = help";
const char MOVE_HELP_SHORT[] = "\x1B\x18\x19\x1A move cursor - ENTER edit - F10 done - F1 help";

}  // namespace

void draw_move_help(int16_t row) {
    scr_set_color(COLOUR_WHITE, COLOUR_BLUE);
    scr_center(row, text_length(MOVE_HELP) <= scr_width() ? MOVE_HELP : MOVE_HELP_SHORT);
}

void keys_drain() {
    while (kbd_hit()) kbd_getkey();
}
