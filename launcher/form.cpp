// The form is laid out for 80 x 25. Narrower screens keep the labels where
// they are and narrow the value fields so that the right-hand marker stays
// on the screen; shorter screens scroll the rows between row 2 and the row
// above the help line, so that the current row is always shown.
#include "launcher/form.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "help/help.h"
#include "launcher/app.h"
#include "platform/fmt.h"
#include "settings/settings.h"
#include "widgets/box.h"

int16_t form_start_requested;

namespace {

enum : int16_t {
    LAYOUT_ROWS = 25,       // the screen the layout was made for
    FIRST_SCREEN_ROW = 3,   // screen row of form row 0
    TOP_ROW = 2,            // the first row below the title rows
};

// Rows the form is moved up by on a screen too short for it.
int16_t form_shift;

bool is_start_row(const SettingField& row) { return row.label[0] == '~'; }

int16_t screen_row(const SettingField& row) { return (int16_t)(row.form_row + FIRST_SCREEN_ROW - form_shift); }

// The last row the form may use: the one above the help line.
int16_t last_row() { return (int16_t)(scr_height() - 5); }

int16_t help_row() { return (int16_t)(scr_height() - 4); }

int16_t row_count() {
    int16_t n = 0;
    while (settings_table[n].label) ++n;
    return n;
}

void draw_row(int16_t i, int16_t current) {
    const SettingField& row = settings_table[i];
    int16_t r = screen_row(row);
    if (r < TOP_ROW || r > last_row()) return;
    int16_t w = scr_width();
    int16_t c = FORM_VALUE_COLUMN;
    scr_set_look(LOOK_WORK);
    scr_fill(0, r, w, 1);
    if (is_start_row(row)) c = (int16_t)(w / 2 - row.width / 2);
    else scr_puts((int16_t)(c - 3 - text_length(row.label)), r, row.label);

    // A field that would push the right-hand marker off the screen is
    // narrowed and its text cut to it. Otherwise a value longer than its
    // field runs on past it, as far as the screen goes, and the marker
    // stands after the value.
    int16_t field = row.width;
    bool narrowed = c + field + 1 > w - 1;
    if (narrowed) field = (int16_t)(w - 2 - c);
    int16_t shown = text_length(row.value);
    int16_t room = narrowed ? field : (int16_t)(w - 1 - c);
    if (shown > room) shown = room;

    scr_set_look(LOOK_BAR);
    scr_fill(c, r, field, 1);
    if (is_start_row(row)) scr_set_look(LOOK_BAR_START);
    for (int16_t k = 0; k < shown; ++k) scr_putc((int16_t)(c + k), r, (uint8_t)row.value[k]);
    if (i == current) {
        scr_gotoxy(0, scr_height());
        scr_set_look(LOOK_WORK);
        scr_putc((int16_t)(c - 2), r, MARKER_LEFT);
        scr_putc((int16_t)(c + (shown > field + 1 ? shown : field + 1)), r, MARKER_RIGHT);
    }
}

// Rows 2 .. H - 3 blank, then every row.
void repaint_rows(int16_t current) {
    scr_set_look(LOOK_WORK);
    scr_fill(0, TOP_ROW, scr_width(), (int16_t)(scr_height() - 4));
    form_draw_rows(FORM_ALL_ROWS, current);
}

// Moves the form on a short screen so that the current row is shown; true
// when it moved.
bool follow(int16_t current) {
    int16_t r = screen_row(settings_table[current]);
    int16_t shift = form_shift;
    if (r > last_row()) shift = (int16_t)(shift + r - last_row());
    if (r < TOP_ROW) shift = (int16_t)(shift - (TOP_ROW - r));
    if (shift < 0) shift = 0;
    if (shift == form_shift) return false;
    form_shift = shift;
    return true;
}

}  // namespace

void form_draw_rows(int16_t which, int16_t current) {
    for (int16_t i = which == FORM_ALL_ROWS ? 0 : which; settings_table[i].label; ++i) {
        draw_row(i, current);
        if (which != FORM_ALL_ROWS) break;
    }
}

int16_t form_run() {
    int16_t current = 0;
    form_shift = 0;
    draw_title();
    draw_move_help(help_row());
    repaint_rows(current);
    form_start_requested = 0;
    int16_t marked = current;

    for (;;) {
        if (follow(current)) repaint_rows(current);
        form_draw_rows(marked, current);
        marked = current;
        form_draw_rows(current, current);
        draw_move_help(help_row());

        KeyCode key = form_start_requested == 1 ? (KeyCode)KEY_F10 : kbd_getkey();
        const SettingField& row = settings_table[current];
        switch (key) {
        case KEY_ESC: return 0;
        case KEY_F10: return 1;
        case KEY_UP: current = (int16_t)(current == 0 ? row_count() - 1 : current - 1); break;
        case KEY_DOWN:
        case KEY_TAB: current = (int16_t)(current + 1 == row_count() ? 0 : current + 1); break;
        case KEY_ENTER:
            row.edit(row.label, row.value, row.width);
            // On a screen shorter than the layout the boxes can cover the
            // title rows too.
            if (scr_height() < LAYOUT_ROWS) draw_title();
            repaint_rows(current);
            break;
        case KEY_F1:
            help_view(HELP_FILE_NAME);
            draw_title();
            draw_move_help(help_row());
            repaint_rows(current);
            break;
        default: scr_beep(); break;
        }
    }
}

void form_request_start(const char*, char*, int16_t) { form_start_requested = 1; }
