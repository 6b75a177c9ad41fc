// A test build's wrapper of main (linked with --wrap=main into VSMSTACK.COM,
// never into the shipped program): fills the free part of the main stack
// with a pattern, runs the launcher's main, and writes to STACKUSE.TXT how
// deep the stack was used, counted from its top: the lowest byte that no
// longer holds the pattern marks the deepest point, whatever took it there
// (the launcher's own calls, the BIOS and DOS calls and the interrupts that
// ran on its stack meanwhile).
//
//   STACKUSE.TXT: "deepest N" (bytes from the top) and "size N" (the stack).
#include <stdint.h>
#include "platform/dos.h"
#include "platform/fmt.h"

extern "C" char __stack_bottom[], __stack_top[];
extern "C" int __real_main();

namespace {

constexpr uint8_t PATTERN = 0xA5;
// Left alone below the current stack pointer: the pattern loop's own use.
constexpr uint16_t SLACK = 64;

char text[48];

}  // namespace

extern "C" int __wrap_main() {
    uint32_t sp;
    __asm__ volatile("mov %%esp, %0" : "=r"(sp));
    volatile uint8_t* p = (volatile uint8_t*)__stack_bottom;
    while ((uint32_t)p < sp - SLACK) *p++ = PATTERN;

    int status = __real_main();

    const uint8_t* q = (const uint8_t*)__stack_bottom;
    while (q < (const uint8_t*)__stack_top && *q == PATTERN) ++q;
    int16_t length = str_format(text, sizeof text, "deepest %u\r\nsize %u\r\n",
                                (unsigned)(__stack_top - (const char*)q),
                                (unsigned)(__stack_top - __stack_bottom));
    int16_t handle = dos_create("STACKUSE.TXT", 0);
    if (handle >= 0) {
        dos_write(handle, text, (uint16_t)length);
        dos_close(handle);
    }
    return status;
}
