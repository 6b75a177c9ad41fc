#include "widgets/pick_list.h"

// The lists arrive with the widgets; until then the values stay as they are.
void pick_timeout(const char*, char*, int16_t) {}
void pick_channel(const char*, char*, int16_t) {}
void pick_speed(const char*, char*, int16_t) {}
void pick_handshake(const char*, char*, int16_t) {}
void pick_mission(const char*, char*, int16_t) {}
