// The text screen over direct video memory or the video BIOS.
//
// Every operation keeps to the columns x rows of the screen: parts of a
// string, rectangle or scroll window that lie outside are left out, so no
// byte is ever written beyond the screen, whatever a caller passes.
#include "console/screen.h"
#include "console/palette.h"
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/cpu.h"

ScreenState screen;

namespace {

enum : uint8_t {
    MODE_MONOCHROME = 7,
    ATTR_DEFAULT = look_attribute(LOOK_DOS),
    BEL = 0x07,
    BLANK = ' ',
};

constexpr int16_t FONT_8X14_MOST_ROWS = 30;
constexpr int32_t TEXT_PAGE_CELLS = 0x8000 / 2;  // cells in 32 KB of text video memory

// ROM character sets loaded by scr_set_font, by kind.
constexpr uint8_t FONT_FUNCTIONS[] = {
    VIDEO_FONT_8X8,   // kind 0: 8x8 double-dot, display reprogrammed
    VIDEO_FONT_8X14,  // kind 1: 8x14, display reprogrammed
    VIDEO_FONT_16,    // kind 2
};

uint16_t cell_offset(int16_t column, int16_t row) {
    return (uint16_t)(screen.video.off + ((uint16_t)row * (uint16_t)screen.row_pitch + (uint16_t)column) * 2);
}

// A rectangle cut to the screen; false when nothing of it is left.
struct Rect {
    int16_t c0, r0, c1, r1;  // inclusive corners
};

bool clip(int16_t column, int16_t row, int16_t width, int16_t height, Rect& out) {
    int32_t c0 = column, r0 = row;
    int32_t c1 = (int32_t)column + width - 1, r1 = (int32_t)row + height - 1;
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > screen.columns - 1) c1 = screen.columns - 1;
    if (r1 > screen.rows - 1) r1 = screen.rows - 1;
    if (c0 > c1 || r0 > r1) return false;
    out = Rect{(int16_t)c0, (int16_t)r0, (int16_t)c1, (int16_t)r1};
    return true;
}

// INT 10h AH=06h/07h over a window, AL lines (0 blanks it), BH attribute.
void bios_scroll(uint8_t function, uint8_t lines, uint8_t attribute, const Rect& w) {
    Regs r{};
    r.ah = function;
    r.al = lines;
    r.bh = attribute;
    r.ch = (uint8_t)w.r0;
    r.cl = (uint8_t)w.c0;
    r.dh = (uint8_t)w.r1;
    r.dl = (uint8_t)w.c1;
    cpu_int(INT_VIDEO, r);
}

void direct_blank(const Rect& w, uint8_t attribute) {
    uint16_t cell = (uint16_t)(attribute << 8 | BLANK);
    for (int16_t r = w.r0; r <= w.r1; ++r)
        for (int16_t c = w.c0; c <= w.c1; ++c) far_poke16(screen.video.seg, cell_offset(c, r), cell);
}

// Blanks in the current attribute over a rectangle, by either path.
void blank(int16_t column, int16_t row, int16_t width, int16_t height) {
    Rect w;
    if (!clip(column, row, width, height, w)) return;
    if (screen.direct) direct_blank(w, (uint8_t)screen.attribute);
    else bios_scroll(VIDEO_SCROLL_UP, 0, (uint8_t)screen.attribute, w);
}

void direct_copy_row(int16_t from_row, int16_t to_row, int16_t c0, int16_t c1) {
    for (int16_t c = c0; c <= c1; ++c)
        far_poke16(screen.video.seg, cell_offset(c, to_row), far_peek16(screen.video.seg, cell_offset(c, from_row)));
}

void scroll(bool up, int16_t column, int16_t row, int16_t width, int16_t height) {
    Rect w;
    if (!clip(column, row, width, height, w)) return;
    if (!screen.direct) {
        bios_scroll(up ? VIDEO_SCROLL_UP : VIDEO_SCROLL_DOWN, 1, (uint8_t)screen.attribute, w);
        return;
    }
    // The row left over at the end gets blanks, as the BIOS path leaves it.
    if (up) {
        for (int16_t r = w.r0; r < w.r1; ++r) direct_copy_row(r + 1, r, w.c0, w.c1);
        direct_blank(Rect{w.c0, w.r1, w.c1, w.r1}, (uint8_t)screen.attribute);
    } else {
        for (int16_t r = w.r1; r > w.r0; --r) direct_copy_row(r - 1, r, w.c0, w.c1);
        direct_blank(Rect{w.c0, w.r0, w.c1, w.r0}, (uint8_t)screen.attribute);
    }
}

// INT 10h with AH function, AL and CX.
void video_call(uint8_t function, uint8_t al, uint16_t cx) {
    Regs r{};
    r.ah = function;
    r.al = al;
    r.cx = cx;
    cpu_int(INT_VIDEO, r);
}

void show_page(uint8_t page) { video_call(VIDEO_SET_PAGE, page, 0); }

}  // namespace

int16_t scr_init(int16_t direct, int16_t mode, int16_t font_kind) {
    screen.direct = (uint16_t)direct;
    screen.saved_mode = bda_byte(BDA_VIDEO_MODE);
    screen.saved_columns = bda_byte(BDA_COLUMNS);
    screen.saved_rows = (uint16_t)(bda_byte(BDA_ROWS_MINUS_1) + 1);
    screen.saved_page = bda_byte(BDA_ACTIVE_PAGE);
    screen.saved_cursor = bda_word(BDA_CURSOR_SHAPE);
    Regs b{};
    b.ah = VIDEO_PALETTE;
    b.al = VIDEO_BORDER_GET;  // BH stays 0 on an adapter that cannot read it
    cpu_int(INT_VIDEO, b);
    screen.saved_border = b.bh;

    if ((bda_byte(BDA_EQUIPMENT) & EQUIPMENT_VIDEO_MASK) == EQUIPMENT_VIDEO_MONO) {
        scr_set_mode(MODE_MONOCHROME);
        screen.video = FarAddr{0, SEG_TEXT_MONO};
        screen.columns = 80;
        screen.rows = 25;
    } else {
        if (mode != SCR_NO_MODE) scr_set_mode(mode);
        if (font_kind != SCR_NO_FONT) scr_set_font(font_kind);
        screen.video = FarAddr{0, SEG_TEXT_COLOUR};
        screen.columns = bda_byte(BDA_COLUMNS);
        screen.rows = (int16_t)(bda_byte(BDA_ROWS_MINUS_1) + 1);
    }
    // No adapter has a text page beyond 32 KB of video memory; BIOS bytes
    // that say more would have cells past it, so the rows are cut to fit.
    if (screen.columns > 0 && (int32_t)screen.columns * screen.rows > TEXT_PAGE_CELLS)
        screen.rows = (int16_t)(TEXT_PAGE_CELLS / screen.columns);
    screen.row_pitch = screen.columns;
    screen.attribute = ATTR_DEFAULT;
    if (bda_byte(BDA_ACTIVE_PAGE) != 0) show_page(0);  // the cells written are page 0's

    if (screen.columns < SCR_MIN_COLUMNS || screen.rows < SCR_MIN_ROWS) {
        scr_set_mode((int16_t)screen.saved_mode);
        return 0;
    }
    Rect all{0, 0, (int16_t)(screen.columns - 1), (int16_t)(screen.rows - 1)};
    if (screen.direct) direct_blank(all, ATTR_DEFAULT);
    else bios_scroll(VIDEO_SCROLL_UP, 0, ATTR_DEFAULT, all);
    scr_gotoxy(screen.columns, screen.rows);
    return 1;
}

int16_t scr_restore() {
    // Always through the BIOS, whatever path the program drew with.
    bios_scroll(VIDEO_SCROLL_UP, 0, ATTR_DEFAULT,
                Rect{0, (int16_t)(screen.rows - 1), (int16_t)(screen.columns - 1), (int16_t)(screen.rows - 1)});
    scr_gotoxy(0, (int16_t)(screen.rows - 1));
    if ((uint16_t)screen.columns != screen.saved_columns || (uint16_t)screen.rows != screen.saved_rows ||
        bda_byte(BDA_VIDEO_MODE) != screen.saved_mode)
        scr_set_mode((int16_t)screen.saved_mode);
    if (bda_byte(BDA_ACTIVE_PAGE) != screen.saved_page) show_page((uint8_t)screen.saved_page);
    if (bda_word(BDA_CURSOR_SHAPE) != screen.saved_cursor) scr_set_cursor_shape(screen.saved_cursor);
    scr_set_border(screen.saved_border);
    return 1;
}

void scr_text_mode(int16_t mode, int16_t rows) {
    Regs r{};
    r.ah = VIDEO_ALTERNATE;
    r.al = VIDEO_PALETTE_LOADING_ON;
    r.bl = VIDEO_ALT_PALETTE_LOADING;
    cpu_int(INT_VIDEO, r);
    scr_set_mode(mode);
    if (bda_byte(BDA_ROWS_MINUS_1) + 1 == rows) return;
    // 8 x 8 gives 43 or 50 rows, 8 x 14 gives 25 or 28.
    video_call(VIDEO_CHARACTER_SET, rows > FONT_8X14_MOST_ROWS ? VIDEO_FONT_8X8 : VIDEO_FONT_8X14, 0);
}

void scr_set_cursor_shape(uint16_t shape) { video_call(VIDEO_CURSOR_SHAPE, 0, shape); }

void scr_set_border(uint16_t colour) {
    Regs r{};
    r.ah = VIDEO_PALETTE;
    r.al = VIDEO_BORDER_SET;
    r.bh = (uint8_t)colour;
    cpu_int(INT_VIDEO, r);
}

int16_t scr_width() { return screen.columns; }
int16_t scr_height() { return screen.rows; }

void scr_gotoxy(int16_t column, int16_t row) {
    Regs r{};
    r.ah = VIDEO_SET_CURSOR;
    r.bh = 0;
    r.dh = (uint8_t)row;
    r.dl = (uint8_t)column;
    cpu_int(INT_VIDEO, r);
}

void scr_set_mode(int16_t mode) { video_call(VIDEO_SET_MODE, (uint8_t)mode, 0); }

void scr_set_font(int16_t kind) {
    if (kind < 0 || kind >= (int16_t)sizeof FONT_FUNCTIONS) return;
    Regs r{};
    r.ah = VIDEO_CHARACTER_SET;
    r.al = FONT_FUNCTIONS[kind];
    r.bx = 0x0000;
    cpu_int(INT_VIDEO, r);
}

void scr_set_color(int16_t foreground, int16_t background) {
    screen.attribute = (uint16_t)(((background << 4) & 0xF0) | (foreground & 0x0F));
}

void scr_clear() {
    blank(0, 0, screen.columns, screen.rows);
    scr_gotoxy(screen.columns, screen.rows);
}

void scr_putc(int16_t column, int16_t row, uint8_t ch) {
    if (column < 0 || row < 0 || column >= screen.columns || row >= screen.rows) return;
    if (screen.direct) {
        far_poke16(screen.video.seg, cell_offset(column, row), (uint16_t)(screen.attribute << 8 | ch));
        return;
    }
    scr_gotoxy(column, row);
    Regs r{};
    r.ah = VIDEO_WRITE_CHAR_ATTR;
    r.al = ch;
    r.bh = 0;
    r.bl = (uint8_t)screen.attribute;
    r.cx = 1;
    cpu_int(INT_VIDEO, r);
}

void scr_puts(int16_t column, int16_t row, const char* text) {
    for (; *text && column < screen.columns; ++text, ++column) scr_putc(column, row, (uint8_t)*text);
}

void scr_center(int16_t row, const char* text) {
    int16_t length = 0;
    while (text[length]) ++length;
    scr_puts((int16_t)(screen.columns / 2 - length / 2), row, text);
}

void scr_fill(int16_t column, int16_t row, int16_t width, int16_t height) { blank(column, row, width, height); }

void scr_clear_eol(int16_t column, int16_t row) { blank(column, row, (int16_t)(screen.columns - column), 1); }

void scr_clear_cells(int16_t column, int16_t row, int16_t count) { blank(column, row, count, 1); }

void scr_scroll_up(int16_t column, int16_t row, int16_t width, int16_t height) {
    scroll(true, column, row, width, height);
}

void scr_scroll_down(int16_t column, int16_t row, int16_t width, int16_t height) {
    scroll(false, column, row, width, height);
}

void scr_beep() {
    // A teletype BEL with the cursor parked below the last row makes some
    // video BIOSes scroll the whole screen up first; the bell is sounded with
    // the cursor on the screen and the cursor is parked again afterwards.
    Regs where{};
    where.ah = VIDEO_GET_CURSOR;
    where.bh = 0;
    cpu_int(INT_VIDEO, where);
    bool parked = where.dl >= screen.columns || where.dh >= screen.rows;
    if (parked) scr_gotoxy(0, (int16_t)(screen.rows - 1));
    Regs r{};
    r.ah = VIDEO_TELETYPE;
    r.al = BEL;
    r.bl = 0x07;
    cpu_int(INT_VIDEO, r);
    if (parked) scr_gotoxy(where.dl, where.dh);
}
