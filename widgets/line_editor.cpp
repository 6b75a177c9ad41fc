#include "widgets/line_editor.h"

// The editor arrives with the widgets; until then Enter on a command row leaves it as it is.
void edit_line(const char*, char*, int16_t) {}
