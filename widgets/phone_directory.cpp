#include "widgets/phone_directory.h"

// The directory editor arrives with the widgets; until then the number stays as it is.
void phone_directory(const char*, char*, int16_t) {}
