// The vector record file (see vectors.h).
#include "tools/dos/vectors.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include <string.h>

namespace {
// Vectors are stored low byte first: the bytes 34 12 give 1234h.
uint16_t word_at(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
}

bool write_vector_file(const char* name, const uint8_t* table, int32_t free_paragraphs, const char* more) {
    int16_t handle = dos_create(name, DOS_ATTR_NORMAL);
    if (handle < 0) return false;
    char line[32];
    bool ok = true;
    for (uint16_t v = 0; v < VECTOR_TABLE_BYTES / 4; ++v) {
        const uint8_t* entry = table + 4 * v;
        // An entry holds its offset in the first word and its segment in the second, so the words
        // are swapped to print ssss:oooo.
        int16_t n = str_format(line, sizeof line, "%02X %04X:%04X\r\n", v, word_at(entry + 2), word_at(entry));
        // One failed or short write clears `ok`, and the && then skips the later writes.
        ok = ok && dos_write(handle, line, (uint16_t)n) == n;
    }
    if (free_paragraphs >= 0) {
        int16_t n = str_format(line, sizeof line, "free %04X\r\n", (unsigned)free_paragraphs);
        ok = ok && dos_write(handle, line, (uint16_t)n) == n;
    }
    if (more) {
        uint16_t n = (uint16_t)strlen(more);
        ok = ok && dos_write(handle, more, n) == n;
    }
    // The close comes first in the test so that the handle is given back even after a failed
    // write.
    return dos_close(handle) == 0 && ok;
}
