// HLPTEST.COM: the help test program (tools/help/hlptest_run.h) under DOS,
// with its arguments from the command tail in the PSP.
#include "platform/cpu.h"
#include "tools/help/hlptest_run.h"

namespace {
constexpr uint16_t PSP_TAIL_LENGTH = 0x80;  // length byte, then the text and a CR
}

int main() {
    char tail[128];
    uint16_t psp = cpu_data_segment();  // a .COM program's data segment is its PSP
    uint8_t length = far_peek8(psp, PSP_TAIL_LENGTH);
    if (length > sizeof tail - 1) length = sizeof tail - 1;
    far_read(psp, PSP_TAIL_LENGTH + 1, tail, length);
    tail[length] = '\0';
    return hlptest_run(tail);
}
