#include "launcher/session.h"

// The session start arrives with the serial driver; nothing to do until then.
int16_t session_start() { return 0; }
