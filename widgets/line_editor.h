// The line editor: one line of text edited in place in a framed box centred
// on the screen. It is the edit handler of the modem command texts and the
// editor of a directory entry's name and number.
//
// The box stays on the screen when the editor returns; the caller repaints.
#pragma once
#include <stdint.h>

enum : int16_t {
    EDIT_COPY_SIZE = 128,  // the text kept for ESC: 127 characters and the terminator
    EDIT_FIELD_MAX = 48,   // the widest field whose arrows stay inside the box
};

// Edit `text` (a buffer of at least width + 1 bytes) in a field of `width`
// cells under `title`. Enter keeps the edits, ESC gives back the text as it
// was. Typing inserts; the text never grows beyond `width` characters. A text
// that is already longer on entry is kept whole and can be shortened: the
// field scrolls to show the cursor and the characters it acts on, with an
// arrow beside the field where more text is hidden. Nothing is drawn outside
// the box: a field wider than EDIT_FIELD_MAX cells is cut to that width.
void edit_line(const char* title, char* text, int16_t width);
