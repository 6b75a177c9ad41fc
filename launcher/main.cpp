// vsmodem's entry point: the welcome screen, then the settings form and a
// session start for as long as the user starts sessions.
#include "launcher/app.h"
#include "launcher/form.h"
#include "launcher/session.h"

int main() {
    if (!app_init()) return EXIT_STATUS;
    if (!welcome_screen()) {
        app_shutdown();
        return EXIT_STATUS;
    }
    for (;;) {
        if (!form_run()) {
            app_shutdown();
            return EXIT_STATUS;
        }
        session_start();
    }
}
