// The help file: text-mode reading, the loader, the release of the document
// and the help subsystem's error box.
#include <string.h>
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "help/help.h"
#include "platform/dos.h"
#include "platform/fmt.h"

// Reads a help file through a 512-byte buffer, turns its bytes into text lines and stores each one
// in its own far block. help_load sends lines with a topic mark to the title table and all others
// to the line table, and the two counts tell the readers and help_free which entries hold blocks.
// A load that fails midway keeps what it has stored so far, so help_free is what releases the
// blocks in that case too.
FarPtr help_lines;
int16_t help_line_count;
HelpTopic help_topics[HELP_MAX_TOPICS];
int16_t help_topic_count;

namespace {

constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t TAB = 0x09;
constexpr int16_t TAB_WIDTH = 8;
// Outside 0-255, so no byte of the file can be mistaken for it.
constexpr int16_t NO_BYTE = -1;
constexpr uint16_t LINE_ADDRESS_SIZE = sizeof(FarPtr);

constexpr int16_t ERROR_BOX_WIDTH = 74;
constexpr int16_t ERROR_BOX_HEIGHT = 5;
constexpr int16_t ERROR_TEXT_SIZE = 82;  // the most shown: 81 characters

// The next byte of the raw file, or NO_BYTE at its end (or after a read error).
int16_t raw_peek(HelpFile& f) {
    if (f.position == f.length) {
        if (f.ended) return NO_BYTE;
        int32_t got = dos_read(f.handle, f.buffer, sizeof f.buffer);
        if (got <= 0) {
            f.ended = 1;
            return NO_BYTE;
        }
        f.length = (uint16_t)got;
        f.position = 0;
    }
    return f.buffer[f.position];
}

// The next byte of the text-mode stream.
int16_t text_byte(HelpFile& f) {
    int16_t b = raw_peek(f);
    if (b == NO_BYTE) return NO_BYTE;
    if (b == HELP_CTRL_Z) {
        f.ended = 1;
        // Emptying the buffer drops what follows the Ctrl-Z, so each later call finds `ended` set
        // and returns NO_BYTE.
        f.length = f.position = 0;
        return NO_BYTE;
    }
    ++f.position;
    // The peek may refill the buffer, so a CR LF pair split between two reads is still joined; b
    // already holds the CR.
    if (b == CR && raw_peek(f) == LF) {  // CR LF reads as LF
        ++f.position;
        return LF;
    }
    return b;
}

// A far block of exactly the text's length + 1 bytes holding the text and its NUL.
FarPtr store_text(const char* text) {
    uint16_t length = (uint16_t)strlen(text);
    FarPtr block = heap_far_alloc(length + 1u);
    if (block) heap_far_write(block, 0, text, (uint16_t)(length + 1));
    return block;
}

int16_t store_title(const char* title) {
    FarPtr block = store_text(title);
    if (!block) return 0;
    help_topics[help_topic_count].title = block;
    // The index the next stored text line will get, as the topic's own line is not stored as text.
    help_topics[help_topic_count].line = help_line_count;
    ++help_topic_count;
    return 1;
}

int16_t store_line(const char* text) {
    FarPtr block = store_text(text);
    if (!block) return 0;
    heap_far_write(help_lines, (uint16_t)(help_line_count * LINE_ADDRESS_SIZE), &block, LINE_ADDRESS_SIZE);
    // Counted only once its address is in the table, so help_free never reads an unset entry.
    ++help_line_count;
    return 1;
}

FarPtr line_block(int16_t k) {
    FarPtr block;
    heap_far_read(help_lines, (uint16_t)(k * LINE_ADDRESS_SIZE), &block, LINE_ADDRESS_SIZE);
    return block;
}

int16_t out_of_memory(HelpFile& f) {
    help_error_box("Out of memory", nullptr);
    help_close(f);
    return 0;
}

}  // namespace

int16_t help_open(HelpFile& file, const char* name) {
    file.handle = dos_open(name, DOS_OPEN_READ);
    file.length = file.position = 0;
    file.ended = 0;
    return file.handle >= 0 ? 1 : 0;
}

void help_close(HelpFile& file) {
    if (file.handle >= 0) dos_close(file.handle);
    file.handle = -1;
}

int16_t help_read_line(HelpFile& file, char* buffer, int16_t size) {
    int16_t n = 0;
    // Keeps room for the NUL. A longer line is cut here and the next call goes on with its rest.
    int16_t limit = (int16_t)(size - 1);
    // Tells an empty line (a lone LF, returns 1) from the end of the file (returns 0); a last line
    // without LF also counts.
    bool any = false;
    while (n < limit) {
        int16_t b = text_byte(file);
        if (b == NO_BYTE) break;
        any = true;
        if (b == LF) break;
        if (b == TAB) {
            // At least one blank, then on to the next multiple of 8: a tab at n = 3 writes 5
            // blanks, one at n = 8 writes 8.
            do buffer[n++] = ' ';
            while (n % TAB_WIDTH != 0 && n < limit);
        } else {
            buffer[n++] = (char)b;
        }
    }
    buffer[n] = '\0';
    return any ? 1 : 0;
}

int16_t help_load(const char* name) {
    help_line_count = 0;
    help_topic_count = 0;
    HelpFile file;
    if (!help_open(file, name)) {
        help_error_box("Failed opening file", name);
        return 0;
    }
    help_lines = heap_far_alloc((uint32_t)HELP_MAX_LINES * LINE_ADDRESS_SIZE);
    if (!help_lines) return out_of_memory(file);
    char line[HELP_LINE_SIZE];
    while (help_read_line(file, line, HELP_LINE_SIZE)) {
        // Tested after the read, so a file that exactly fills the line table still loads whole;
        // with a full table the line just read is dropped.
        if (help_line_count >= HELP_MAX_LINES || help_topic_count >= HELP_MAX_TOPICS) break;
        const char* mark = strchr(line, HELP_TOPIC_MARK);
        // The title is what follows the mark; text before it on the line is not kept.
        if (!(mark ? store_title(mark + 1) : store_line(line))) return out_of_memory(file);
    }
    help_close(file);
    return 1;
}

void help_free() {
    // The lines go before the table, since their addresses are read from it.
    for (int16_t k = 0; k < help_line_count; ++k) heap_far_free(line_block(k));
    help_line_count = 0;
    heap_far_free(help_lines);
    help_lines = 0;
    for (int16_t t = 0; t < help_topic_count; ++t) {
        heap_far_free(help_topics[t].title);
        help_topics[t] = HelpTopic{};
    }
    help_topic_count = 0;
    heap_far_minimise();
}

void help_line_text(int16_t k, char* buffer) { heap_far_read_string(line_block(k), buffer, HELP_LINE_SIZE); }

void help_topic_title(int16_t t, char* buffer) {
    heap_far_read_string(help_topics[t].title, buffer, HELP_LINE_SIZE);
}

// Leaves the box on the screen and LOOK_BAR as the current colour, so the caller has to redraw. On
// 80 x 25 it covers columns 3-76 and rows 10-14, with the message on row 12.
int16_t help_error_box(const char* message, const char* detail) {
    int16_t w = scr_width(), h = scr_height();
    scr_set_look(LOOK_BAR);
    scr_fill((int16_t)(w / 2 - ERROR_BOX_WIDTH / 2), (int16_t)(h / 2 - 2), ERROR_BOX_WIDTH, ERROR_BOX_HEIGHT);
    scr_center((int16_t)(h / 2 - 2), "ERROR");
    char text[ERROR_TEXT_SIZE];
    if (detail && *detail)
        str_format(text, sizeof text, "%s:  %s", message, detail);
    else
        str_format(text, sizeof text, "%s", message);
    scr_center((int16_t)(h / 2), text);
    scr_center((int16_t)(h / 2 + 2), " Press ENTER to continue ");
    while (kbd_getkey() != KEY_ENTER) {
    }
    return KEY_ENTER;
}
