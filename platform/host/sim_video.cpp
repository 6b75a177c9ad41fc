// The simulated PC's video BIOS (INT 10h, text modes) and keyboard BIOS (INT 16h).
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/host/sim_internal.h"

namespace sim {

uint16_t text_segment() {
    return (memory[linear(SEG_BDA, BDA_EQUIPMENT)] & EQUIPMENT_VIDEO_MASK) == EQUIPMENT_VIDEO_MONO
               ? SEG_TEXT_MONO
               : SEG_TEXT_COLOUR;
}

int columns() { return memory[linear(SEG_BDA, BDA_COLUMNS)]; }
// The data area holds the number of the last row, so 24 there means 25 rows.
int rows() { return memory[linear(SEG_BDA, BDA_ROWS_MINUS_1)] + 1; }

// Points at a cell's character byte; the attribute follows it. On an 80-column screen, column 5 of
// row 2 lies at offset (2 * 80 + 5) * 2 = 330. Nothing is checked here, so callers must keep
// column and row within the screen.
static uint8_t* cell(int column, int row) {
    return at(text_segment(), (uint16_t)((row * columns() + column) * 2));
}

uint8_t cell_char(int column, int row) { return cell(column, row)[0]; }
uint8_t cell_attr(int column, int row) { return cell(column, row)[1]; }

std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < columns(); ++c) s += (char)cell_char(c, row);
    return s;
}

int cursor_column() { return memory[linear(SEG_BDA, BDA_CURSOR_POS)]; }
int cursor_row() { return memory[linear(SEG_BDA, BDA_CURSOR_POS + 1)]; }
// set_cursor stores positions unclamped, so a program can hide the cursor by parking it past the
// last column or row.
bool cursor_visible() { return cursor_column() < columns() && cursor_row() < rows(); }

// Records a write that lands behind the visible cells but within 32 KB of the segment's start. At
// 80x25 the screen takes 4000 bytes, so offsets 4000 to 32767 count and other addresses are
// ignored. Only the first such byte of a call is reported.
void check_text_write(uint32_t address, uint32_t count) {
    uint32_t base = linear(text_segment(), 0);
    uint32_t screen_bytes = (uint32_t)columns() * rows() * 2;
    for (uint32_t a = address; a < address + count; ++a) {
        if (a >= base + screen_bytes && a < base + 0x8000) {
            violations.push_back("text memory write at offset " + std::to_string(a - base) +
                                 " beyond the " + std::to_string(columns()) + "x" +
                                 std::to_string(rows()) + " screen");
            return;
        }
    }
}

static void set_cursor(int column, int row) {
    memory[linear(SEG_BDA, BDA_CURSOR_POS)] = (uint8_t)column;
    memory[linear(SEG_BDA, BDA_CURSOR_POS + 1)] = (uint8_t)row;
}

static void fill_cells(int c0, int r0, int c1, int r1, uint8_t attr) {
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            cell(c, r)[0] = ' ';
            cell(c, r)[1] = attr;
        }
}

// INT 10h AH=06h/07h: scroll the window up or down by `lines` (0 blanks it).
static void scroll_window(bool up, int lines, uint8_t attr, int c0, int r0, int c1, int r1) {
    // The corners are inclusive. An oversized window is reported and then cut to the screen, since
    // cell() would otherwise address past it.
    if (c1 >= columns() || r1 >= rows()) {
        violations.push_back("scroll window reaches outside the screen");
        if (c1 >= columns()) c1 = columns() - 1;
        if (r1 >= rows()) r1 = rows() - 1;
    }
    if (c0 > c1 || r0 > r1) return;
    int height = r1 - r0 + 1;
    if (lines == 0 || lines >= height) {
        fill_cells(c0, r0, c1, r1, attr);
        return;
    }
    // Copying starts at the edge the rows move towards, so a source row is read before it is
    // overwritten. With rows 5 to 9 scrolled up by 2, rows 7, 8 and 9 go to 5, 6 and 7, then 8 and
    // 9 are blanked.
    for (int i = 0; i < height - lines; ++i) {
        int dst = up ? r0 + i : r1 - i;
        int src = up ? dst + lines : dst - lines;
        for (int c = c0; c <= c1; ++c) {
            cell(c, dst)[0] = cell(c, src)[0];
            cell(c, dst)[1] = cell(c, src)[1];
        }
    }
    if (up) fill_cells(c0, r1 - lines + 1, c1, r1, attr);
    else fill_cells(c0, r0, c1, r0 + lines - 1, attr);
}

static void ring_bell() {
    ++bell_count;
    if (on_bell) on_bell();
}

void teletype(uint8_t ch) {
    int c = cursor_column(), r = cursor_row();
    // With the cursor parked below the last row the teletype scrolls the
    // screen up first, whatever the character, as DOSBox's video BIOS does.
    if (r >= rows()) {
        scroll_window(true, 1, 0x07, 0, 0, columns() - 1, rows() - 1);
        r = rows() - 1;
    }
    if (c >= columns()) c = 0;
    switch (ch) {
    case 7: ring_bell(); return;
    case 8: if (c > 0) --c; break;
    case 10: ++r; break;
    case 13: c = 0; break;
    default:
        // The attribute byte stays as it was, so the character takes the colours already in that
        // cell.
        cell(c, r)[0] = ch;
        if (++c >= columns()) {
            c = 0;
            ++r;
        }
        break;
    }
    // A line feed on the last row, or a wrap at its end, leaves r one past the screen. At 80x25, a
    // character in column 79 of row 24 gives column 0 of row 25, and the scroll brings that back
    // to row 24.
    if (r >= rows()) {
        scroll_window(true, 1, 0x07, 0, 0, columns() - 1, rows() - 1);
        r = rows() - 1;
    }
    set_cursor(c, r);
}

static void set_mode(uint8_t mode) {
    ++mode_sets;
    bool keep = mode & VIDEO_MODE_KEEP_MEMORY;
    // The keep-memory bit is not part of the mode number, so it is removed before the mode is
    // stored and compared.
    mode &= (uint8_t)~VIDEO_MODE_KEEP_MEMORY;
    memory[linear(SEG_BDA, BDA_VIDEO_MODE)] = mode;
    uint8_t cols = (mode <= 1 || mode == 0x0D || mode == 0x13) ? 40 : 80;
    uint8_t rows = 25;
    if (mode == machine_config().video_mode && !machine_config().monochrome) {
        // The machine's own text mode has the geometry it was configured with.
        cols = machine_config().columns;
        rows = machine_config().rows;
    }
    set_text_geometry(cols, rows);
    // Other modes leave text memory alone. fill_cells finds its cells through columns(), not
    // through cols, so the geometry has to be set before this.
    if (!keep && (mode <= 3 || mode == 7 || mode == machine_config().video_mode))
        fill_cells(0, 0, cols - 1, rows - 1, 0x07);
    set_cursor(0, 0);
}

void bios_video(Regs& r) {
    if (int10_extension && int10_extension(r)) return;
    switch (r.ah) {
    case VIDEO_SET_MODE: set_mode(r.al); break;
    case VIDEO_CURSOR_SHAPE:
        memory[linear(SEG_BDA, BDA_CURSOR_SHAPE)] = r.cl;
        memory[linear(SEG_BDA, BDA_CURSOR_SHAPE + 1)] = r.ch;
        break;
    case VIDEO_SET_CURSOR: set_cursor(r.dl, r.dh); break;
    case VIDEO_SET_PAGE: memory[linear(SEG_BDA, BDA_ACTIVE_PAGE)] = r.al; break;  // the screen shows page 0 only
    case VIDEO_PALETTE:
        if (r.al == VIDEO_BORDER_SET) border_colour = r.bh;
        else if (r.al == VIDEO_BORDER_GET) r.bh = border_colour;
        break;
    case VIDEO_GET_CURSOR:
        r.dl = (uint8_t)cursor_column();
        r.dh = (uint8_t)cursor_row();
        r.cl = memory[linear(SEG_BDA, BDA_CURSOR_SHAPE)];
        r.ch = memory[linear(SEG_BDA, BDA_CURSOR_SHAPE + 1)];
        break;
    case VIDEO_SCROLL_UP:
    case VIDEO_SCROLL_DOWN:
        scroll_window(r.ah == VIDEO_SCROLL_UP, r.al, r.bh, r.cl, r.ch, r.dl, r.dh);
        break;
    case VIDEO_READ_CHAR_ATTR:
        if (cursor_visible()) {
            r.al = cell_char(cursor_column(), cursor_row());
            r.ah = cell_attr(cursor_column(), cursor_row());
        }
        break;
    case VIDEO_WRITE_CHAR_ATTR:
    case VIDEO_WRITE_CHAR: {
        int c = cursor_column(), row = cursor_row();
        // Writes CX copies rightwards from the cursor, without moving it or wrapping to the next
        // row. Reaching the right edge records one violation and ends the write; a count of 0
        // writes nothing.
        for (int i = 0; i < r.cx; ++i, ++c) {
            if (c >= columns() || row >= rows()) {
                violations.push_back("BIOS character write outside the screen");
                break;
            }
            cell(c, row)[0] = r.al;
            if (r.ah == VIDEO_WRITE_CHAR_ATTR) cell(c, row)[1] = r.bl;
        }
        break;
    }
    case VIDEO_TELETYPE: teletype(r.al); break;
    case VIDEO_GET_MODE:
        r.al = memory[linear(SEG_BDA, BDA_VIDEO_MODE)];
        r.ah = (uint8_t)columns();
        r.bh = 0;
        break;
    case VIDEO_CHARACTER_SET:  // character sets: the row count follows the font height on a 400-line VGA
        // 400 lines divided by a font height of 8, 14 or 16 give 50, 28 (rounded down) or 25 rows;
        // the width is kept.
        if (r.al == VIDEO_FONT_8X8 || r.al == VIDEO_FONT_LOAD_8X8) set_text_geometry((uint8_t)columns(), 50);
        else if (r.al == VIDEO_FONT_8X14 || r.al == VIDEO_FONT_LOAD_8X14) set_text_geometry((uint8_t)columns(), 28);
        else if (r.al == VIDEO_FONT_8X16 || r.al == VIDEO_FONT_LOAD_8X16 || r.al == VIDEO_FONT_16) set_text_geometry((uint8_t)columns(), 25);
        break;
    case VIDEO_DISPLAY_COMBINATION:  // VGA with colour display
        if (r.al == 0x00) {
            r.al = 0x1A;
            r.bx = 0x0008;
        }
        break;
    default:
        break;
    }
}

void bios_keyboard(Regs& r) {
    switch (r.ah) {
    case KEYBOARD_READ:
    case KEYBOARD_READ_EXTENDED:
        r.ax = key_wait();
        break;
    case KEYBOARD_PEEK:
    case KEYBOARD_PEEK_EXTENDED: {
        uint16_t key;
        // A peek leaves the key queued and does not wait. The zero flag carries the answer: clear
        // with the key in AX, or set with AX untouched when there is none.
        if (key_peek(key)) {
            r.ax = key;
            r.flags &= ~CPU_FLAG_ZERO;
        } else {
            r.flags |= CPU_FLAG_ZERO;
        }
        break;
    }
    case KEYBOARD_SHIFT_FLAGS:
        r.al = 0;
        break;
    default:
        break;
    }
}

}  // namespace sim
