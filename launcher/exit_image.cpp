// The exit image: a few boxes and texts on the 80 columns of rows 1 to 24,
// painted at exit from this description (a table of its 3840 cells would
// take that much of the program's 64 KB).
#include "launcher/app.h"
#include "console/glyphs.h"
#include "console/palette.h"
#include "console/screen.h"
#include "platform/fmt.h"

namespace {

enum : int16_t {
    BOX_LEFT = 6, BOX_RIGHT = 73, BOX_TOP = 1, BOX_BOTTOM = 9,  // image rows: the screen's are one lower
    CENTRED = -1,
    SCREEN_ROW_OF_IMAGE = 1,
};

struct Text {
    int16_t row;
    int16_t column;  // CENTRED: centred on the 80 columns
    Look look;
    const char* text;
};

const Text TEXTS[] = {
    {3, CENTRED, LOOK_EXIT_NAME, "V E C T O R   S I E G E"},
    {4, CENTRED, LOOK_WORK, "two-player games over the modem"},
    {7, CENTRED, LOOK_WORK, "Thank you for flying with VSMODEM. See you in the arena!"},
    {12, 8, LOOK_EXIT_HEADING, "Quick reference"},
    {14, 8, LOOK_EXIT_KEY, "VSMODEM"},
    {14, 22, LOOK_DOS, "starts a two-player game of Vector Siege over a modem"},
    {15, 8, LOOK_EXIT_KEY, "VSIEGE"},
    {15, 22, LOOK_DOS, "plays Vector Siege on this computer"},
    {16, 8, LOOK_EXIT_KEY, "VSMODEM.CFG"},
    {16, 22, LOOK_DOS, "the modem settings and the telephone directory"},
    {20, CENTRED, LOOK_DOS, "Copyright (C) 1995 Siegeworks Interactive. All rights reserved."},
};

// What the image says on its save row, after a save and after a failed one.
const Text SAVED = {EXIT_IMAGE_SAVE_ROW, CENTRED, LOOK_WORK,
                    "Your settings and telephone directory are kept in VSMODEM.CFG."};
const Text NOT_SAVED = {EXIT_IMAGE_SAVE_ROW, CENTRED, LOOK_WORK,
                        "The settings of this run could not be saved in VSMODEM.CFG."};

void put_text(const Text& t) {
    int16_t length = (int16_t)text_length(t.text);
    scr_set_look(t.look);
    scr_puts(t.column == CENTRED ? (int16_t)(EXIT_IMAGE_COLUMNS / 2 - length / 2) : t.column,
             (int16_t)(t.row + SCREEN_ROW_OF_IMAGE), t.text);
}

}  // namespace

void exit_image_paint(bool saved) {
    const int16_t top = BOX_TOP + SCREEN_ROW_OF_IMAGE, bottom = BOX_BOTTOM + SCREEN_ROW_OF_IMAGE;
    scr_set_look(LOOK_DOS);
    scr_clear();
    scr_set_look(LOOK_WORK);
    scr_fill(BOX_LEFT, top, BOX_RIGHT - BOX_LEFT + 1, bottom - top + 1);
    scr_set_look(LOOK_EXIT_FRAME);
    for (int16_t c = BOX_LEFT + 1; c < BOX_RIGHT; ++c) {
        scr_putc(c, top, CP437_DOUBLE_HORIZONTAL);
        scr_putc(c, bottom, CP437_DOUBLE_HORIZONTAL);
    }
    for (int16_t r = top + 1; r < bottom; ++r) {
        scr_putc(BOX_LEFT, r, CP437_DOUBLE_VERTICAL);
        scr_putc(BOX_RIGHT, r, CP437_DOUBLE_VERTICAL);
    }
    scr_putc(BOX_LEFT, top, CP437_DOUBLE_TOP_LEFT);
    scr_putc(BOX_RIGHT, top, CP437_DOUBLE_TOP_RIGHT);
    scr_putc(BOX_LEFT, bottom, CP437_DOUBLE_BOTTOM_LEFT);
    scr_putc(BOX_RIGHT, bottom, CP437_DOUBLE_BOTTOM_RIGHT);
    for (const Text& t : TEXTS) put_text(t);
    put_text(saved ? SAVED : NOT_SAVED);
}
