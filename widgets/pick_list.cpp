/*
 * Shows a modal list and turns keystrokes into an index, which the handlers at the end turn into
 * text in the caller's buffer. Each handler passes its list to one shared helper, which opens the
 * list on the buffer's present text and then overwrites that text with the chosen item. Only
 * indexes change while the list is open, so the buffer stays intact until a choice returns.
 */
#include "widgets/pick_list.h"
#include "console/palette.h"
#include "console/screen.h"
#include "platform/fmt.h"
#include "settings/settings.h"
#include "widgets/box.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// The loop ends at the first difference or at the end of a, so the last comparison is true only
// when both texts end together: "On" against "one" compares the terminator with 'e' and fails.
bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && lower(*a) == lower(*b); ++a, ++b) {
    }
    return lower(*a) == lower(*b);
}

// Keeps the box and its shadow on the screen where it is larger than the
// centred place allows; on the screens the launcher accepts the lists fit.
int16_t fit(int16_t start, int16_t size, int16_t screen_size) {
    // The extra cell is the shadow's. A box 79 wide on 80 columns starts at 1, needs 81 cells and
    // moves to 0.
    if (start + size + 1 > screen_size) start = (int16_t)(screen_size - size - 1);
    return start < 0 ? 0 : start;
}

void pick_into(const char* title, const char* const* items, char* value) {
    // ESC also returns an index, so leaving that way rewrites the value in the list's spelling, or
    // as item 0 when it matched nothing.
    int16_t k = pick_list(title, items, value, PICK_NO_CANCEL_KEY);
    // Each value buffer holds the longest text of its list (settings.cpp checks).
    if (k >= 0) copy_text(value, items[k], text_length(items[k]));
}

}  // namespace

int16_t pick_list(const char* title, const char* const* items, const char* current, KeyCode cancel_key) {
    keys_drain();

    int16_t n = 0;
    while (items[n] && items[n][0]) ++n;
    if (n == 0) return -1;
    int16_t initial = 0;
    for (int16_t k = 0; k < n; ++k)
        if (same_ignoring_case(items[k], current)) {
            initial = k;
            break;
        }
    int16_t current_index = initial;

    int16_t w = text_length(title);
    for (int16_t k = 0; k < n; ++k)
        if (text_length(items[k]) > w) w = text_length(items[k]);
    // Two cells on each side: the outer one holds a marker, the inner one stays blank.
    w = (int16_t)(w + 4);
    int16_t h = (int16_t)(n + 2);
    int16_t x = fit((int16_t)(scr_width() / 2 - w / 2), w, scr_width());
    int16_t y = fit((int16_t)(scr_height() / 2 - h / 2), h, scr_height());
    int16_t right = (int16_t)(x + w - 1);

    box_draw(x, y, w, h, LOOK_BAR);
    for (int16_t k = 0; k < n; ++k) scr_puts((int16_t)(x + 2), (int16_t)(y + 1 + k), items[k]);
    // The title lies on the box's top row, so it must follow box_draw.
    scr_center(y, title);

    // Each turn blanks the marker cells of the line marked last and marks the
    // current line, the first turn included.
    int16_t previous = current_index;
    for (;;) {
        scr_set_look(LOOK_BAR);
        scr_putc(x, (int16_t)(y + 1 + previous), ' ');
        scr_putc(right, (int16_t)(y + 1 + previous), ' ');
        previous = current_index;
        scr_gotoxy(0, scr_height());
        scr_putc(x, (int16_t)(y + 1 + current_index), MARKER_LEFT);
        scr_putc(right, (int16_t)(y + 1 + current_index), MARKER_RIGHT);

        KeyCode key = kbd_getkey();
        // Tested ahead of the switch so that a caller passing KEY_ESC gets -1 instead of the
        // opening index.
        if (key == cancel_key) return -1;
        switch (key) {
        case KEY_ESC: return initial;
        case KEY_ENTER: return current_index;
        case KEY_UP: current_index = (int16_t)(current_index == 0 ? n - 1 : current_index - 1); break;
        case KEY_DOWN:
        case KEY_TAB: current_index = (int16_t)(current_index + 1 == n ? 0 : current_index + 1); break;
        default: scr_beep(); break;
        }
    }
}

void pick_timeout(const char*, char* value, int16_t) { pick_into("", timeout_choices, value); }
void pick_channel(const char* label, char* value, int16_t) { pick_into(label, channel_choices, value); }
void pick_speed(const char* label, char* value, int16_t) { pick_into(label, speed_choices, value); }
void pick_handshake(const char* label, char* value, int16_t) { pick_into(label, handshake_choices, value); }
void pick_mission(const char* label, char* value, int16_t) { pick_into(label, mission_choices, value); }
