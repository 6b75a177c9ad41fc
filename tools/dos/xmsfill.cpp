// A test tool: takes every free kilobyte of extended memory (XMS) and ends
// without giving it back, so that the programs run after it in the same
// DOSBox find none (the launcher then runs the game with its whole image in
// memory).
//
//   XMSFILL [FILE]   prints what it took, and writes it to FILE too (a
//                    file of its own rather than a redirection: DOSBox-X's
//                    WebAssembly build at times crashes at the exit of a
//                    program whose output the shell redirected); status 0
//                    when no XMS is left free, 1 without an XMS driver or
//                    when some is left
#include <string.h>
#include "platform/dos.h"
#include "platform/fmt.h"

extern "C" __attribute__((regparm(0))) uint32_t xms_call(FarAddr entry, uint32_t ax_dx);

namespace {

enum : uint8_t {
    XMS_PRESENT = 0x80,
    XMS_QUERY_FREE = 0x08,  // AX: the largest free block in KB
    XMS_ALLOCATE = 0x09,    // DX kilobytes; AX=1 when done
};
enum : uint16_t { XMS_INSTALLED = 0x4300, XMS_ENTRY = 0x4310, MAX_BLOCKS = 64 };

char tail[128];
char message[80];

uint16_t largest_free(FarAddr entry) { return (uint16_t)xms_call(entry, (uint32_t)XMS_QUERY_FREE << 8); }

// The message on standard output and, when the command tail names a file, into it.
void say() {
    stdout_puts(message);
    int length = dos_command_tail(tail, sizeof tail - 1);
    int start = 0;
    while (start < length && (tail[start] == ' ' || tail[start] == '\t')) ++start;
    int end = start;
    while (end < length && tail[end] != ' ' && tail[end] != '\t') ++end;
    if (end == start) return;
    tail[end] = 0;
    int16_t handle = dos_create(&tail[start], DOS_ATTR_NORMAL);
    if (handle < 0) return;
    dos_write(handle, message, (uint16_t)strlen(message));
    dos_close(handle);
}

}  // namespace

int main() {
    Regs r{};
    r.ax = XMS_INSTALLED;
    cpu_int(INT_MULTIPLEX, r);
    if (r.al != XMS_PRESENT) {
        str_format(message, sizeof message, "XMSFILL: no XMS driver\n");
        say();
        return 1;
    }
    r = Regs{};
    r.ax = XMS_ENTRY;
    cpu_int(INT_MULTIPLEX, r);
    FarAddr entry{r.bx, r.es};
    uint32_t taken = 0;
    for (uint16_t n = 0; n < MAX_BLOCKS; ++n) {
        uint16_t kb = largest_free(entry);
        if (kb == 0) break;
        if ((uint16_t)xms_call(entry, (uint32_t)XMS_ALLOCATE << 8 | (uint32_t)kb << 16) != 1) break;
        taken += kb;
    }
    uint16_t left = largest_free(entry);
    str_format(message, sizeof message, "XMSFILL: %lu KB taken, %u KB left\n", (unsigned long)taken, (unsigned)left);
    say();
    return left == 0 ? 0 : 1;
}
