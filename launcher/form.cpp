#include "launcher/form.h"

int16_t form_start_requested;

// The form arrives in a later step; until then the launcher ends after the
// welcome screen, as if ESC had been pressed on the form.
int16_t form_run() {
    form_start_requested = 0;
    return 0;
}

void form_request_start(const char*, char*, int16_t) { form_start_requested = 1; }
