#include "widgets/error_box.h"
#include "console/palette.h"
#include "console/screen.h"
#include "platform/fmt.h"
#include "widgets/box.h"

namespace {

enum : int16_t {
    ERROR_BOX_WIDTH = 74,
    ERROR_BOX_HEIGHT = 5,
};

const char ERROR_HEADING[] = " ERROR ";
const char ERROR_PROMPT[] = " press enter to continue ";

}  // namespace

KeyCode error_box(const char* message, const char* detail) {
    keys_drain();

    char line[ERROR_TEXT_SIZE];
    if (detail && *detail) str_format(line, sizeof line, "%s:  %s", message, detail);
    else str_format(line, sizeof line, "%s", message);

    int16_t w = scr_width(), h = scr_height();
    int16_t x = (int16_t)(w / 2 - ERROR_BOX_WIDTH / 2);
    int16_t box_width = ERROR_BOX_WIDTH;
    if (x < 0 || x + box_width + 1 > w) {
        // A screen narrower than the box and its shadow: the box takes the
        // whole width but the last column, where its shadow goes.
        x = 0;
        box_width = (int16_t)(w - 1);
    }
    int16_t y = (int16_t)(h / 2 - ERROR_BOX_HEIGHT / 2);
    box_draw(x, y, box_width, ERROR_BOX_HEIGHT, LOOK_ERROR_BOX);
    scr_center(y, ERROR_HEADING);
    // The line is centred on the screen; one longer than the inside of the
    // box is cut to it, and one that would touch the frame starts inside it.
    int16_t room = (int16_t)(box_width - 2);
    int16_t length = text_length(line);
    if (length > room) {
        length = room;
        line[room] = '\0';
    }
    int16_t start = (int16_t)(w / 2 - length / 2);
    if (start < x + 1 || start + length > x + box_width - 1) start = (int16_t)(x + 1);
    scr_puts(start, (int16_t)(h / 2), line);
    scr_center((int16_t)(y + ERROR_BOX_HEIGHT - 1), ERROR_PROMPT);
    scr_gotoxy(0, h);
    return kbd_getkey();
}
