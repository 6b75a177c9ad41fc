#include "widgets/line_editor.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "platform/fmt.h"
#include "settings/settings.h"
#include "widgets/box.h"

namespace {

enum : int16_t {
    EDIT_BOX_WIDTH = 50,
    EDIT_BOX_LEFT = EDIT_BOX_WIDTH / 2,  // columns from the box's left edge to the screen's centre
    EDIT_BOX_HEIGHT = 5,
    PRINTABLE_FIRST = 32,
    PRINTABLE_LAST = 126,
};

constexpr uint8_t BLANK = ' ';
static_assert(EDIT_FIELD_MAX == EDIT_BOX_WIDTH - 2, "a field of EDIT_FIELD_MAX cells has its arrows on the box's edge columns at most");

const char EDIT_PROMPT[] = " press ENTER when done ";

// The first character the field shows. A text that fits starts at the
// field's first cell. A longer one (a value read from the configuration
// file) scrolls: the character under the cursor, which Del removes, and the
// one before it, which Backspace removes, are always shown; at the end of the
// text the cursor stands on the cell after the field, as in a full field.
int16_t first_shown(int16_t first, int16_t pos, int16_t length, int16_t width) {
    if (length <= width) return 0;
    int16_t low = (int16_t)(pos > 0 ? pos - 1 : 0);
    if (first > low) first = low;
    int16_t high = (int16_t)(pos < length ? pos - width + 1 : pos - width);
    if (first < high) first = high;
    if (first > length - width) first = (int16_t)(length - width);
    return first;
}

// The field: blanks in white on blue, the text from `first` on as far as the
// field goes, an arrow in the box beside each end of the field where text is
// hidden that way, and the visible cursor at pos.
void draw_field(int16_t x, int16_t y, int16_t width, const char* text, int16_t length, int16_t first,
                int16_t pos) {
    scr_set_look(LOOK_BAR);
    scr_putc((int16_t)(x - 1), y, first > 0 ? MORE_BEFORE : BLANK);
    scr_putc((int16_t)(x + width), y, first + width < length ? MORE_AFTER : BLANK);
    scr_set_look(LOOK_WORK);
    scr_fill(x, y, width, 1);
    for (int16_t k = 0; k < width && first + k < length; ++k) scr_putc((int16_t)(x + k), y, (uint8_t)text[first + k]);
    scr_gotoxy((int16_t)(x + pos - first), y);
}

}  // namespace

void edit_line(const char* title, char* text, int16_t width) {
    // The longest text a caller holds is a value of the settings table (43
    // characters), well within the copy kept for ESC.
    char original[EDIT_COPY_SIZE];
    copy_text(original, text, EDIT_COPY_SIZE - 1);
    int16_t pos = 0;
    if (width > EDIT_FIELD_MAX) width = EDIT_FIELD_MAX;

    int16_t w = scr_width(), h = scr_height();
    int16_t top = (int16_t)(h / 2 - 2);
    box_draw((int16_t)(w / 2 - EDIT_BOX_LEFT), top, EDIT_BOX_WIDTH, EDIT_BOX_HEIGHT, LOOK_BAR);
    scr_center(top, title);
    scr_center((int16_t)(top + EDIT_BOX_HEIGHT - 1), EDIT_PROMPT);
    int16_t field = (int16_t)(w / 2 - width / 2);
    int16_t first = 0;

    for (;;) {
        int16_t length = text_length(text);
        first = first_shown(first, pos, length, width);
        draw_field(field, (int16_t)(h / 2), width, text, length, first, pos);
        KeyCode key = kbd_getkey();
        if (key == KEY_ESC) {
            copy_text(text, original, EDIT_COPY_SIZE - 1);
            break;
        }
        if (key == KEY_ENTER) break;
        if (key == KEY_LEFT) {
            if (pos > 0) --pos;
            else scr_beep();
        } else if (key == KEY_RIGHT) {
            if (pos < length) ++pos;  // also past the field in a longer text
            else scr_beep();
        } else if (key >= PRINTABLE_FIRST && key <= PRINTABLE_LAST) {
            if (length < width && pos < width) {
                for (int16_t k = (int16_t)(length + 1); k > pos; --k) text[k] = text[k - 1];
                text[pos++] = (char)key;
            } else {
                scr_beep();
            }
        } else if (key == KEY_DEL) {
            if (pos < length) {
                for (int16_t k = pos; k < length; ++k) text[k] = text[k + 1];
            } else {
                scr_beep();
            }
        } else if (key == KEY_BACKSPACE) {
            if (pos > 0) {
                for (int16_t k = (int16_t)(pos - 1); k < length; ++k) text[k] = text[k + 1];
                --pos;
            } else {
                scr_beep();
            }
        } else {
            scr_beep();
        }
    }
    scr_gotoxy(0, h);
}
