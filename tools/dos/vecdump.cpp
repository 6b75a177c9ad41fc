// VECDUMP file: writes every interrupt vector and the largest free memory
// block to a text file (format in vectors.h), so a test can compare the
// machine before and after a run.
#include "platform/dos.h"
#include "platform/fmt.h"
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
    cpu_sti();
    return write_vector_file(p, table, dos_largest_free()) ? 0 : 1;
}
