// The directory screen keeps the layout of an 80 x 25 screen on every screen
// of 24 rows or more: entries on every second row from row 5, the title on
// row 3 and the headings on row 4. A shorter screen puts the title and the
// headings on row 2 and the entries on consecutive rows from row 3, and shows
// as many as fit above the help line, scrolled so that the marked entry is
// among them.
#include "widgets/phone_directory.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "help/help.h"
#include "platform/fmt.h"
#include "settings/settings.h"
#include "widgets/box.h"
#include "widgets/frame.h"
#include "widgets/line_editor.h"

namespace {

enum : int16_t {
    FIELD_WIDTH = PHONE_TEXT_CAPACITY,
    FULL_LAYOUT_ROWS = 24,  // the fewest rows that hold the spaced-out layout
};

const char TITLE[] = "Telephone Directory";
const char NAMES[] = "Names";
const char NUMBERS[] = "Numbers";
const char NAME_TITLE[] = " Name ";
const char NUMBER_TITLE[] = " Telephone number ";

enum Column : int16_t { NAMES_COLUMN, NUMBERS_COLUMN };

struct Layout {
    int16_t name_x, number_x;  // first cell of each column's fields
    int16_t title_row, heading_row;
    int16_t entry_row, spacing;  // screen row of the first entry shown, rows from one entry to the next
    int16_t shown;               // entries that fit
    int16_t band_last;           // last row of the entry area, blanked before the entries are drawn
};

Layout layout() {
    int16_t w = scr_width(), h = scr_height();
    Layout l;
    l.name_x = (int16_t)(w / 2 - 24);
    l.number_x = (int16_t)(w / 2 + 4);
    if (h >= FULL_LAYOUT_ROWS) {
        l.title_row = 3;
        l.heading_row = 4;
        l.entry_row = 5;
        l.spacing = 2;
        l.shown = PHONE_ENTRIES;
        l.band_last = (int16_t)(h - 5 < 20 ? h - 5 : 20);
    } else {
        l.title_row = l.heading_row = 2;
        l.entry_row = 3;
        l.spacing = 1;
        l.band_last = (int16_t)(h - 5);  // the row above the help line
        l.shown = (int16_t)(l.band_last - l.entry_row + 1);
        if (l.shown > PHONE_ENTRIES) l.shown = PHONE_ENTRIES;
    }
    return l;
}

struct Editor {
    Layout l;
    int16_t marked;     // entry 0-7
    Column column;
    int16_t first;      // first entry shown
    int16_t drawn_entry;
    Column drawn_column;
};

int16_t field_x(const Layout& l, Column c) { return c == NAMES_COLUMN ? l.name_x : l.number_x; }

int16_t entry_row(const Editor& e, int16_t entry) { return (int16_t)(e.l.entry_row + e.l.spacing * (entry - e.first)); }

// The entry with a stored number that begins the value, the first such in
// directory order; entry 0 when none does.
int16_t entry_of_value(const char* value) {
    for (int16_t i = 0; i < PHONE_ENTRIES; ++i) {
        const char* number = phone_entries[i].number;
        if (!number[0]) continue;
        int16_t n = 0;
        while (number[n] && number[n] == value[n]) ++n;
        if (!number[n]) return i;
    }
    return 0;
}

void paint_background(const Layout& l) {
    int16_t w = scr_width(), h = scr_height();
    scr_set_look(LOOK_WORK);
    scr_fill(0, 2, w, (int16_t)(h - 4));
    scr_center(l.title_row, TITLE);
    scr_puts(l.name_x, l.heading_row, NAMES);
    scr_puts((int16_t)(l.number_x + FIELD_WIDTH - text_length(NUMBERS)), l.heading_row, NUMBERS);
    draw_move_help((int16_t)(h - 4));
}

void paint_entries(const Editor& e) {
    scr_set_look(LOOK_WORK);
    scr_fill(0, e.l.entry_row, scr_width(), (int16_t)(e.l.band_last - e.l.entry_row + 1));
    scr_set_look(LOOK_BAR);
    for (int16_t i = e.first; i < e.first + e.l.shown; ++i) {
        int16_t r = entry_row(e, i);
        scr_fill(e.l.name_x, r, FIELD_WIDTH, 1);
        scr_puts(e.l.name_x, r, phone_entries[i].name);
        scr_fill(e.l.number_x, r, FIELD_WIDTH, 1);
        scr_puts(e.l.number_x, r, phone_entries[i].number);
    }
}

void put_markers(const Editor& e, int16_t entry, Column c, bool shown) {
    int16_t x = field_x(e.l, c), r = entry_row(e, entry);
    scr_set_look(LOOK_WORK);
    uint8_t left = MARKER_LEFT, right = MARKER_RIGHT;
    if (!shown) left = right = ' ';
    scr_putc((int16_t)(x - 2), r, left);
    scr_putc((int16_t)(x + FIELD_WIDTH + 1), r, right);
}

// Scrolls a short screen so that the marked entry is shown; true when the
// entries must be drawn again.
bool keep_marked_shown(Editor& e) {
    int16_t first = e.first;
    if (e.marked < first) first = e.marked;
    if (e.marked >= first + e.l.shown) first = (int16_t)(e.marked - e.l.shown + 1);
    if (first == e.first) return false;
    e.first = first;
    return true;
}

// The value: the number, then " [", the name and "]" when there is a name.
void store_value(char* value, const PhoneEntry& entry) {
    int16_t n = 0;
    auto add = [&](const char* text) {
        for (; *text && n < PHONE_VALUE_CAPACITY; ++text) value[n++] = *text;
    };
    add(entry.number);
    if (entry.name[0]) {
        add(" [");
        add(entry.name);
        add("]");
    }
    value[n] = '\0';
}

}  // namespace

void phone_directory(const char*, char* value, int16_t) {
    Editor e;
    e.l = layout();
    paint_background(e.l);
    e.marked = entry_of_value(value);
    e.column = NAMES_COLUMN;
    e.first = 0;
    keep_marked_shown(e);
    keys_drain();
    paint_entries(e);
    e.drawn_entry = e.marked;
    e.drawn_column = e.column;

    for (;;) {
        if (keep_marked_shown(e)) paint_entries(e);
        else put_markers(e, e.drawn_entry, e.drawn_column, false);
        put_markers(e, e.marked, e.column, true);
        e.drawn_entry = e.marked;
        e.drawn_column = e.column;
        scr_gotoxy(0, scr_height());

        PhoneEntry& entry = phone_entries[e.marked];
        switch (kbd_getkey()) {
        case KEY_UP: e.marked = (int16_t)(e.marked == 0 ? PHONE_ENTRIES - 1 : e.marked - 1); break;
        case KEY_DOWN: e.marked = (int16_t)(e.marked == PHONE_ENTRIES - 1 ? 0 : e.marked + 1); break;
        case KEY_TAB:
            if (e.column == NAMES_COLUMN) {
                e.column = NUMBERS_COLUMN;
            } else {
                e.column = NAMES_COLUMN;
                e.marked = (int16_t)(e.marked == PHONE_ENTRIES - 1 ? 0 : e.marked + 1);
            }
            break;
        case KEY_LEFT:
        case KEY_RIGHT: e.column = e.column == NAMES_COLUMN ? NUMBERS_COLUMN : NAMES_COLUMN; break;
        case KEY_ENTER:
            if (e.column == NAMES_COLUMN) edit_line(NAME_TITLE, entry.name, FIELD_WIDTH);
            else edit_line(NUMBER_TITLE, entry.number, FIELD_WIDTH);
            // The editor's box lies on the entries on a screen of 25 rows,
            // but elsewhere it may reach the help line (a taller screen) or
            // the notice rows (a short one): everything it can cover is
            // painted again.
            if (scr_height() < FULL_LAYOUT_ROWS) draw_title();
            paint_background(e.l);
            paint_entries(e);
            break;
        case KEY_ESC:
        case KEY_F10: store_value(value, entry); return;
        case KEY_F1:
            help_view(HELP_FILE_NAME);
            draw_title();
            paint_background(e.l);
            paint_entries(e);
            break;
        default: scr_beep(); break;
        }
    }
}
