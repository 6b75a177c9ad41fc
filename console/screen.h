// The text screen: the only layer of vsmodem that touches the display.
//
// Cell-level drawing in a current colour, with two output paths chosen once
// by scr_init: character and attribute bytes straight into text video memory
// (direct), or through the video BIOS. Coordinates are column first, then row,
// from 0 at the top left. Every operation keeps to the screen: cells outside
// columns x rows are never written, whatever the caller passes.
#pragma once
#include <stdint.h>
#include "platform/cpu.h"

struct ScreenState {
    FarAddr video;            // first cell of text video memory: B000:0000 or B800:0000
    int16_t columns;
    int16_t rows;
    int16_t row_pitch;        // cells per row in video memory, equal to columns
    uint16_t attribute;       // background in bits 4-7, foreground in bits 0-3
    uint16_t direct;          // nonzero: direct path; zero: BIOS path
    uint16_t saved_mode;      // BIOS video mode when scr_init ran
    uint16_t saved_columns;
    uint16_t saved_rows;
    uint16_t saved_page;      // text page shown when scr_init ran
    uint16_t saved_cursor;    // cursor shape then: start line in the high byte, end line in the low
    uint16_t saved_border;    // border colour then (black where the adapter cannot tell)
};

extern ScreenState screen;

// The 16 PC text colours, as scr_set_color takes them.
enum : int16_t {
    COLOUR_BLACK = 0,
    COLOUR_BLUE = 1,
    COLOUR_GREEN = 2,
    COLOUR_CYAN = 3,
    COLOUR_RED = 4,
    COLOUR_MAGENTA = 5,
    COLOUR_BROWN = 6,
    COLOUR_LIGHT_GREY = 7,
    COLOUR_DARK_GREY = 8,
    COLOUR_LIGHT_BLUE = 9,
    COLOUR_LIGHT_GREEN = 10,
    COLOUR_LIGHT_CYAN = 11,
    COLOUR_LIGHT_RED = 12,
    COLOUR_LIGHT_MAGENTA = 13,
    COLOUR_YELLOW = 14,
    COLOUR_WHITE = 15,
};

enum : int16_t {
    SCR_MIN_COLUMNS = 60,
    SCR_MIN_ROWS = 10,
    SCR_NO_MODE = -1,
    SCR_NO_FONT = -1,
};

// scr_init shows text page 0 (the one it draws on); scr_restore gives back
// the saved mode, page, cursor shape and border colour.
int16_t scr_init(int16_t direct, int16_t mode, int16_t font_kind);
int16_t scr_restore();
// The text mode `mode` set afresh with the BIOS's default palette loading
// on, and the ROM font that gives `rows` rows where the mode alone gives
// another count: whatever another program left in the adapter (a VESA
// mode, its own palette, font, display start, a blanked screen, blink off)
// is gone. The screen is cleared; scr_init takes it afterwards.
void scr_text_mode(int16_t mode, int16_t rows);
void scr_set_cursor_shape(uint16_t shape);  // as saved_cursor holds it
void scr_set_border(uint16_t colour);
int16_t scr_width();
int16_t scr_height();
void scr_gotoxy(int16_t column, int16_t row);
void scr_set_mode(int16_t mode);
void scr_set_font(int16_t kind);
void scr_set_color(int16_t foreground, int16_t background);
void scr_clear();
void scr_putc(int16_t column, int16_t row, uint8_t ch);
void scr_puts(int16_t column, int16_t row, const char* text);
void scr_center(int16_t row, const char* text);
void scr_fill(int16_t column, int16_t row, int16_t width, int16_t height);
void scr_clear_eol(int16_t column, int16_t row);
void scr_clear_cells(int16_t column, int16_t row, int16_t count);
void scr_scroll_up(int16_t column, int16_t row, int16_t width, int16_t height);
void scr_scroll_down(int16_t column, int16_t row, int16_t width, int16_t height);
void scr_beep();
