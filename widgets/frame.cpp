/*
 * Holds the fixed texts of the screen frame and paints them, reading the screen size on each call
 * so the notices follow the bottom edge.
 */
#include "widgets/frame.h"
#include "console/palette.h"
#include "console/screen.h"

const char TITLE_BANNER[] = "VSMODEM version 1.05";
const char TITLE_SUBTITLE[] = "Modem configuration program for Vector Siege";
const char NOTICE_LINE_1[] = "Copyright (C) 1995 Siegeworks Interactive. All rights reserved.";
const char NOTICE_LINE_2[] = "Vector Siege and VSMODEM are trademarks of Siegeworks Interactive.";
const char HELP_FILE_NAME[] = "vsmodem.hlp";

void draw_title() {
    int16_t columns = scr_width(), rows = scr_height();
    scr_set_look(LOOK_WORK);
    // Clearing has to precede the bars, or it would wipe them.
    scr_clear();
    scr_set_look(LOOK_BAR);
    scr_fill(0, 0, columns, 2);
    scr_center(0, TITLE_BANNER);
    scr_center(1, TITLE_SUBTITLE);
    // With 25 rows these are rows 23 and 24.
    scr_fill(0, rows - 2, columns, 2);
    scr_center(rows - 2, NOTICE_LINE_1);
    scr_center(rows - 1, NOTICE_LINE_2);
}
