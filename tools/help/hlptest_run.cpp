// The help test program: see hlptest_run.h.
#include "tools/help/hlptest_run.h"
#include <string.h>
#include "console/palette.h"
#include "console/screen.h"
#include "help/help.h"
#include "platform/dos.h"
#include "platform/fmt.h"

namespace {

constexpr const char* DEFAULT_NAME = "vsmodem.hlp";
constexpr const char* REPORT_NAME = "HLPTEST.TXT";

char report[256];
uint16_t report_length;

// Appends one line at report_length, offering str_format only the room left in `report`. The
// caller sets report_length to 0 before a run's first note.
void note(const char* key, uint32_t value) {
    report_length = (uint16_t)(report_length +
        str_format(report + report_length, (uint16_t)(sizeof report - report_length), "%s %lu\r\n", key,
                   (unsigned long)value));
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

int16_t hlptest_run(const char* arguments) {
    char name[128];
    const char* p = skip_blanks(arguments);
    bool load_only = false, no_name = false;
    uint16_t filler = 0;  // DOS block held while measuring, so that the given free memory is left
    if (p[0] == '/' && (p[1] == 'F' || p[1] == 'f')) {
        p = skip_blanks(p + 2);
        uint32_t kb = 0;
        while (*p >= '0' && *p <= '9') kb = kb * 10 + (uint32_t)(*p++ - '0');
        p = skip_blanks(p);
        uint32_t want = kb * 64;  // paragraphs
        // With /F 64, want is 4096 paragraphs. If 36864 are free, the filler takes 32767; of the
        // 4097 left, one goes to DOS's own header for the remaining block, so 4096 stay free.
        uint16_t largest = dos_largest_free();
        // The filler must sit below the free block that is left: DOS gives
        // the lowest block that fits, which is the one we split.
        if (largest > want + 1) filler = dos_alloc((uint16_t)(largest - want - 1));
    }
    // Tested after /F, so /F has to come first when both are given. After /N the blanks are not
    // skipped: the copy below stops at the first one and the name stays empty.
    if (p[0] == '/' && (p[1] == 'L' || p[1] == 'l')) load_only = true, p = skip_blanks(p + 2);
    else if (p[0] == '/' && (p[1] == 'N' || p[1] == 'n')) no_name = true, p += 2;
    // Stops at 127 characters, which leaves room for the NUL.
    uint16_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\r' && n + 1u < sizeof name) name[n] = p[n], ++n;
    name[n] = '\0';
    if (n == 0 && !no_name) strcpy(name, DEFAULT_NAME);

    if (!scr_init(1, SCR_NO_MODE, SCR_NO_FONT)) return 2;
    scr_set_look(LOOK_WORK);
    scr_clear();
    report_length = 0;
    // Taken with the screen set up and the filler held, as `after` is, so a difference between the
    // two comes from the help code alone.
    uint16_t before = dos_largest_free();
    int16_t result;
    if (load_only) {
        result = help_load(name);
        uint32_t bytes = 0;
        char line[HELP_LINE_SIZE];
        for (int16_t k = 0; k < help_line_count; ++k) {
            help_line_text(k, line);
            bytes += strlen(line) + 1;
        }
        note("lines", (uint32_t)help_line_count);
        note("topics", (uint32_t)help_topic_count);
        note("bytes", bytes);
        // Has to be measured before help_free, while the text is still in memory.
        note("free_loaded", dos_largest_free());
        help_free();
    } else {
        result = help_view(name);
    }
    uint16_t after = dos_largest_free();
    if (filler) dos_free(filler);
    // The cast extends the sign: a result of -1 would be written as 4294967295.
    note("result", (uint32_t)result);
    note("free_before", before);
    note("free_after", after);
    int16_t h = dos_create(REPORT_NAME, DOS_ATTR_NORMAL);
    if (h >= 0) {
        dos_write(h, report, report_length);
        dos_close(h);
    }
    scr_restore();
    return result;
}
