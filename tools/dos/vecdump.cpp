// VECDUMP file: writes every interrupt vector and the largest free memory
// block to a text file (format in vectors.h), with the 8259's mask, the
// text page, the cursor shape and the border colour, so a test can compare
// the machine before and after a run.
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/pic.h"
#include "tools/dos/vectors.h"

namespace {
uint8_t table[VECTOR_TABLE_BYTES];
}

int main() {
    char name[128];
    dos_command_tail(name, 127);
    char* p = name;
    while (*p == ' ') ++p;
    for (char* q = p; *q; ++q)
        if (*q == ' ' || *q == '\r') *q = 0;
    if (!*p) {
        stdout_puts("usage: VECDUMP file\n");
        return 2;
    }
    cpu_cli();
    far_read(0, 0, table, VECTOR_TABLE_BYTES);
    uint8_t mask = port_in8(PIC1_DATA);
    cpu_sti();
    Regs r{};
    r.ah = VIDEO_PALETTE;
    r.al = VIDEO_BORDER_GET;
    cpu_int(INT_VIDEO, r);
    char more[80];
    str_format(more, sizeof more, "pic %02X\r\npage %d\r\ncursor %04X\r\nborder %02X\r\n", mask,
               bda_byte(BDA_ACTIVE_PAGE), bda_word(BDA_CURSOR_SHAPE), r.bh);
    return write_vector_file(p, table, dos_largest_free(), more) ? 0 : 1;
}
