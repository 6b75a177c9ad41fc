// Fuzz target of the help file loader: any bytes as a help file, loaded,
// checked against the document's invariants, drawn page by page on the
// simulated screen, and freed with nothing left allocated.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "console/screen.h"
#include "help/help.h"
#include "platform/heap.h"
#include "platform/host/sim.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* FILE_NAME = "fuzz.hlp";

[[noreturn]] void fail(const char* what) { fuzz_fail("fuzz_help_load", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static local is initialised once, so the directory is made on the first input and later
    // inputs reuse the result.
    static bool ready = fuzz_enter_own_directory("fuzz-help-", {FILE_NAME});
    if (!ready) fail("no directory of its own");
    fuzz_input_as_file(FILE_NAME, data, size);

    // The input stored just above has to outlive this reset, as help_load opens it by name
    // afterwards.
    sim::reset();
    if (!scr_init(1, SCR_NO_MODE, SCR_NO_FONT)) fail("no screen");
    if (help_load(FILE_NAME) != 1) fail("a readable file failed to load");
    if (help_line_count < 0 || help_line_count > HELP_MAX_LINES) fail("line count out of range");
    if (help_topic_count < 0 || help_topic_count > HELP_MAX_TOPICS) fail("topic count out of range");
    char line[HELP_LINE_SIZE];
    for (int16_t t = 0; t < help_topic_count; ++t) {
        // Topic 0 is compared with 0, later topics with the one before. Equal neighbours pass, and
        // so does a line equal to help_line_count: a title with no text after it.
        if (help_topics[t].line < (t ? help_topics[t - 1].line : 0) || help_topics[t].line > help_line_count)
            fail("topic line out of order");
        help_topic_title(t, line);
        if (strlen(line) >= HELP_LINE_SIZE - 1) fail("title too long");
    }
    for (int16_t k = 0; k < help_line_count; ++k) {
        help_line_text(k, line);
        if (strlen(line) > HELP_LINE_SIZE - 1) fail("line too long");
        if (strchr(line, HELP_TOPIC_MARK) || strchr(line, '\n')) fail("a mark or LF in a text line");
    }
    for (int32_t top = 0; top <= help_line_count; top += scr_height() - 3) help_draw_page((int16_t)top);
    if (!sim::violations.empty()) fail(sim::violations.front().c_str());
    help_free();
    if (heap_far_blocks_in_use() || help_lines) fail("memory left after help_free");
    return 0;
}
