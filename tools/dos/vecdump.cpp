// VECDUMP file: writes every interrupt vector and the largest free memory
// block to a text file, so a test can compare what a program left behind
// with what it found. One line per vector, "vv ssss:oooo" in hexadecimal,
// then "free pppp" (paragraphs).
#include "platform/dos.h"
#include "platform/fmt.h"

namespace {
enum : uint16_t { PSP_TAIL = 0x80, VECTOR_COUNT = 256 };
}

int main() {
    char name[128];
    uint8_t length = far_peek8(cpu_data_segment(), PSP_TAIL);
    if (length > 126) length = 126;
    far_read(cpu_data_segment(), PSP_TAIL + 1, name, length);
    name[length] = 0;
    char* p = name;
    while (*p == ' ') ++p;
    for (char* q = p; *q; ++q)
        if (*q == ' ' || *q == '\r') *q = 0;
    if (!*p) {
        dos_puts("usage: VECDUMP file\r\n");
        return 2;
    }
    int16_t handle = dos_create(p, DOS_ATTR_NORMAL);
    if (handle < 0) return 1;
    char line[32];
    bool ok = true;
    for (uint16_t v = 0; v < VECTOR_COUNT; ++v) {
        int16_t n = str_format(line, sizeof line, "%02X %04X:%04X\r\n", v, far_peek16(0, v * 4 + 2),
                               far_peek16(0, v * 4));
        ok = ok && dos_write(handle, line, (uint16_t)n) == n;
    }
    int16_t n = str_format(line, sizeof line, "free %04X\r\n", dos_largest_free());
    ok = ok && dos_write(handle, line, (uint16_t)n) == n;
    return dos_close(handle) == 0 && ok ? 0 : 1;
}
