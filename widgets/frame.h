// The frame around vsmodem's screens, shared by the launcher and the
// directory screen: the title rows at the top and the notice rows at the
// bottom of a blue screen, and the help file F1 opens.
#pragma once
#include <stdint.h>

void draw_title();  // the two title rows and the two notice rows over a blue screen

extern const char TITLE_BANNER[];
extern const char TITLE_SUBTITLE[];
extern const char NOTICE_LINE_1[];
extern const char NOTICE_LINE_2[];

// The help file F1 opens, on the form and on the directory screen.
extern const char HELP_FILE_NAME[];
