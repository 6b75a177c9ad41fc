// svgaprobe's entry point: the VBE report, then the graphics and scroll tests.
#include "svgaprobe/vbe.h"
#include "svgaprobe/gfx.h"

int probe_run() {
    probe_report();
    probe_graphics();
    return EXIT_DONE_STATUS;
}

int main() { return probe_run(); }
