// The help viewer: help_view, the pager over the document's text lines with
// its title and status rows, overstrike drawn in two highlight colours, the
// topic selector and the key screen.
#include <string.h>
#include "console/glyphs.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "help/help.h"
#include "platform/fmt.h"

namespace {

// CELL_PLAIN has to stay 0, because draw_body_row clears its mark array with memset and relies on
// that meaning plain.
enum : uint8_t {
    CELL_PLAIN = 0,
    CELL_BOLD = 1,
    CELL_UNDERLINED = 2,
};

constexpr char BACKSPACE = 0x08;
constexpr char CR = 0x0D;
constexpr char UNDERSCORE = '_';

constexpr int16_t TITLE_NAME_COLUMN = 10;
constexpr int16_t LEGEND_WIDTH = 58;
// The key legend of the status row.
#define BAR CP437_S_LINE_VERTICAL
constexpr char LEGEND[] =
    BAR " " CP437_S_ARROW_UP CP437_S_ARROW_DOWN " = scroll " BAR " ESC = exit " BAR " F1 = help " BAR " F2 = select topic";
#undef BAR
static_assert(sizeof LEGEND - 1 == LEGEND_WIDTH, "the legend fills 58 columns");

// The topic selector.
constexpr int16_t SELECT_HEADING_ROW = 4;
// The selector's bars take rows 6 to 18 (SELECT_FIRST_ROW plus thirteen), which leaves row 19
// blank above the help texts at row 20.
constexpr int16_t SELECT_FIRST_ROW = 6;
constexpr int16_t SELECT_ROWS = 13;
constexpr int16_t SELECT_ROWS_ABOVE = 6;  // topics shown above the first selection
constexpr int16_t SELECT_HELP_ROW = 20;
constexpr int16_t BAR_MARGIN = 8;         // columns left free on each side of a bar
constexpr int16_t BAR_TITLE_COLUMN = 10;
constexpr const char* SELECT_HELP[] = {
    "Use the Up, Down, Home, and End keys to select topic.",
    "Use the Enter key to go to to the selected topic.",
    "Use the Escape key to return to the viewer.",
};
constexpr int16_t NO_TOPICS_NOTICE_GAP = 4;  // rows between the notice and its prompt

// The key screen: one text per row from KEYS_FIRST_ROW.
constexpr int16_t KEYS_FIRST_ROW = 3;
// The table rows are padded with blanks to one common length. Each text is centred by itself, so a
// row of another length would shift its columns against the others.
constexpr const char* KEY_SCREEN[] = {
    "HOW TO NAVIGATE IN THE ON-LINE HELP VIEWER",
    "------------------------------------------",
    "",
    "KEY            ACTION                                  ",
    "---            ------                                  ",
    "F1             Display this help screen                ",
    "F2             Select another topic                    ",
    "UP ARROW       Scroll up one line                      ",
    "DOWN ARROW     Scroll down one line                    ",
    "PGUP           Scroll up one page                      ",
    "PGDN           Scroll down one page                    ",
    "HOME           Go to the beginning of the document     ",
    "END            Go to the end of the document           ",
    "ESC            Exit the viewer                         ",
    "",
    "-- Press any key to return to viewer --",
};

int16_t clamp(int16_t value, int16_t low, int16_t high) {
    if (value > high) value = high;
    if (value < low) value = low;
    return value;
}

// The status row in the current colour: line number and key legend.
void draw_status(int16_t top) {
    int16_t row = (int16_t)(scr_height() - 1);
    char text[24];
    str_format(text, sizeof text, "Line:  %d", top);
    scr_fill(0, row, scr_width(), 1);
    scr_puts(0, row, text);
    scr_puts((int16_t)(scr_width() - LEGEND_WIDTH), row, LEGEND);
}

// One body row: the overstrike rules turn a stored line into cells of text,
// each plain, bold or underlined.
void draw_body_row(int16_t row, const char* line) {
    char text[HELP_LINE_SIZE];
    uint8_t mark[HELP_LINE_SIZE];
    // A zero in text means that nothing has been written in that column yet, which keeps a first
    // character from counting as an overstrike.
    memset(text, 0, sizeof text);
    memset(mark, 0, sizeof mark);
    int16_t c = 0, m = 0;
    // A backspace at column 0 takes c to -1, and this test then ends the line there instead of
    // indexing before the arrays.
    for (const char* p = line; *p && c >= 0 && c < HELP_LINE_SIZE; ++p) {
        char b = *p;
        if (b == BACKSPACE) {
            --c;
        } else if (b == CR) {
            c = 0;
        } else {
            char o = text[c];
            if (o == b)
                mark[c] = CELL_BOLD;
            else if ((o == UNDERSCORE && b != UNDERSCORE) || (o != UNDERSCORE && o != 0 && b == UNDERSCORE))
                mark[c] = CELL_UNDERLINED;
            text[c] = b;
            ++c;
        }
        if (c > m) m = c;
    }
    // The last screen column is left free, so an 80-column screen shows at most 79 characters of a
    // line.
    int16_t shown = (int16_t)(scr_width() - 1);
    if (m < shown) shown = m;
    text[shown] = '\0';
    scr_puts(0, row, text);
    // The whole row is already out in the text look; only the marked cells are drawn a second
    // time, and the text look is put back after each.
    for (int16_t i = 0; i < shown; ++i) {
        if (mark[i] == CELL_PLAIN) continue;
        scr_set_look(mark[i] == CELL_BOLD ? LOOK_HELP_BOLD : LOOK_HELP_UNDERLINED);
        scr_putc(i, row, (uint8_t)text[i]);
        scr_set_look(LOOK_HELP_TEXT);
    }
}

}  // namespace

// Returns 0 when there is no name, the load fails or the document is empty, and 1 when the reader
// left with ESC. help_free runs after a failed load too.
int16_t help_view(const char* name) {
    if (!name || !*name) {
        help_error_box("No document specified", nullptr);
        return 0;
    }
    heap_far_minimise();
    int16_t result = help_load(name) ? help_browse(name) : 0;
    help_free();
    return result;
}

// Works on the document already loaded. top is the zero-based index of the line on the first body
// row, and it is also the number the status row shows.
int16_t help_browse(const char* name) {
    if (help_line_count < 1) {
        help_error_box("Nothing to display", nullptr);
        return 0;
    }
    int16_t h = scr_height();
    // The body has h - 2 rows, so a page step of h - 3 keeps one line in view: 25 rows give a body
    // of 23 and a step of 22.
    int16_t page = (int16_t)(h - 3);
    // The limit is the last line itself, not the last full page, so END shows that line at the top
    // with blank rows below it.
    int16_t last = (int16_t)(help_line_count - 1);
    scr_gotoxy(0, h);
    scr_set_look(LOOK_BAR);
    scr_fill(0, 0, scr_width(), 1);
    scr_puts(0, 0, "Viewing:");
    scr_puts(TITLE_NAME_COLUMN, 0, name);
    int16_t top = 0;
    draw_status(top);
    scr_set_look(LOOK_HELP_TEXT);
    help_draw_page(top);
    // The first pass acts as if F2 had been pressed, so the topic selector opens before any key is
    // read. Leaving it with ESC keeps top at 0.
    bool first_pass = true;
    for (;;) {
        KeyCode key;
        if (first_pass) {
            key = KEY_F2;
            first_pass = false;
        } else {
            key = kbd_getkey();
            if (key == KEY_ESC) return 1;
        }
        int16_t previous = top;
        switch (key) {
        case KEY_ENTER:
        case KEY_F2: {
            int16_t line = help_select_topic(top);
            if (line != -1) top = line;
            // The selector has painted over the body and the status row. top is never -1, so this
            // value forces the redraw below even when the line has not changed.
            previous = -1;
            break;
        }
        case KEY_F1:
            help_key_screen();
            previous = -1;
            break;
        case KEY_HOME: top = 0; break;
        case KEY_UP: top = clamp((int16_t)(top - 1), 0, top); break;
        case KEY_PGUP: top = clamp((int16_t)(top - page), 0, top); break;
        case KEY_END: top = last; break;
        case KEY_DOWN: top = (int16_t)(top + 1 > last ? last : top + 1); break;
        case KEY_PGDN: top = (int16_t)(top + page > last ? last : top + page); break;
        default: scr_beep(); break;
        }
        if (top == previous) continue;
        help_draw_page(top);
        scr_set_look(LOOK_BAR);
        draw_status(top);
        scr_set_look(LOOK_HELP_TEXT);
    }
}

// Fills rows 1 to h - 2, between the title and status rows. Each row is blanked first, because
// draw_body_row writes no further than its line's own text; rows past the document's end stay
// blank.
void help_draw_page(int16_t top) {
    int16_t w = scr_width();
    char line[HELP_LINE_SIZE];
    for (int16_t r = 0; r <= scr_height() - 3; ++r) {
        int16_t row = (int16_t)(r + 1);
        scr_set_look(LOOK_HELP_TEXT);
        scr_fill(0, row, w, 1);
        // The sum is taken in 32 bits so that it cannot wrap past 32767 before it is compared with
        // the line count.
        int32_t k = (int32_t)top + r;
        if (k >= help_line_count) continue;
        help_line_text((int16_t)k, line);
        draw_body_row(row, line);
    }
}

// Returns the document line of the chosen topic, or -1 after ESC or when there are no topics. It
// blanks the status row as well, so the caller has to draw that again.
int16_t help_select_topic(int16_t top) {
    int16_t w = scr_width(), h = scr_height();
    scr_set_look(LOOK_HELP_TEXT);
    scr_fill(0, 1, w, (int16_t)(h - 1));
    if (help_topic_count == 0) {
        scr_center((int16_t)(h / 2), "This file contains no topics list");
        scr_center((int16_t)(h / 2 + NO_TOPICS_NOTICE_GAP), "-- Press any key to continue --");
        kbd_getkey();
        return -1;
    }
    scr_set_look(LOOK_HELP_BOLD);
    scr_center(SELECT_HEADING_ROW, "SELECT TOPIC");
    scr_set_look(LOOK_HELP_TEXT);
    for (int16_t i = 0; i < 3; ++i) scr_center((int16_t)(SELECT_HELP_ROW + i), SELECT_HELP[i]);

    int16_t count = help_topic_count;
    int16_t s = (int16_t)(count - 1);
    for (int16_t t = 0; t <= count - 2; ++t)
        if (help_topics[t].line >= top) {
            s = t;
            break;
        }
    int16_t f = (int16_t)(s - SELECT_ROWS_ABOVE < 0 ? 0 : s - SELECT_ROWS_ABOVE);
    help_draw_topic_rows(f, s, HELP_ROWS_ALL);
    for (;;) {
        KeyCode key = kbd_getkey();
        int16_t old_s = s, old_f = f;
        switch (key) {
        case KEY_ESC: return -1;
        case KEY_ENTER: return help_topics[s].line;
        case KEY_HOME: s = 0; break;
        case KEY_UP: s = clamp((int16_t)(s - 1), 0, s); break;
        case KEY_END: s = (int16_t)(count - 1); break;
        case KEY_DOWN: s = (int16_t)(s + 1 > count - 1 ? count - 1 : s + 1); break;
        default: scr_beep(); continue;
        }
        // Shifts the window just far enough to hold the selection, f <= s <= f + 12: moving down
        // to topic 13 with f at 0 makes f 1.
        if (s < f) f = s;
        if (s >= f + SELECT_ROWS) f = (int16_t)(s - (SELECT_ROWS - 1));
        if (f != old_f) {
            help_draw_topic_rows(f, s, HELP_ROWS_ALL);
        } else {
            // The old bar is unmarked before the new one is marked. When the selection did not
            // move, both calls draw the same bar, and the other order would erase its markers.
            help_draw_topic_rows(f, old_s, HELP_ROW_PLAIN);
            help_draw_topic_rows(f, s, HELP_ROW_MARKED);
        }
    }
}

// HELP_ROWS_ALL paints all the bars and marks topic's; the other modes repaint only topic's bar,
// and nothing if it lies outside the window. Bars beyond the last topic are drawn empty.
void help_draw_topic_rows(int16_t first, int16_t topic, HelpRowsMode mode) {
    int16_t w = scr_width();
    for (int16_t i = 0; i < SELECT_ROWS; ++i) {
        int16_t t = (int16_t)(first + i);
        if (mode != HELP_ROWS_ALL && t != topic) continue;
        int16_t row = (int16_t)(SELECT_FIRST_ROW + i);
        scr_set_look(LOOK_HELP_TEXT);
        scr_fill(0, row, w, 1);
        scr_set_look(LOOK_BAR);
        scr_fill(BAR_MARGIN, row, (int16_t)(w - 2 * BAR_MARGIN), 1);
        if (t < help_topic_count) {
            char title[HELP_LINE_SIZE];
            help_topic_title(t, title);
            scr_puts(BAR_TITLE_COLUMN, row, title);
        }
        // The markers go on after the title, so a title long enough to reach the right-hand
        // marker's column is overwritten there.
        if (t == topic && mode != HELP_ROW_PLAIN) {
            scr_putc(BAR_MARGIN, row, MARKER_LEFT);
            scr_putc((int16_t)(w - 1 - BAR_MARGIN), row, MARKER_RIGHT);
        }
    }
    scr_set_look(LOOK_HELP_TEXT);
}

// Sets no look of its own and uses the current one, which help_browse has left at LOOK_HELP_TEXT.
int16_t help_key_screen() {
    scr_fill(0, 1, scr_width(), (int16_t)(scr_height() - 1));
    int16_t row = KEYS_FIRST_ROW;
    for (const char* text : KEY_SCREEN) scr_center(row++, text);
    return kbd_getkey();
}
