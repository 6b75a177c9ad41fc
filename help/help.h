// The help subsystem: the help file format and its loader, the document in
// memory, and the full-screen viewer that help_view runs over it.
//
// help_view loads a help file, runs the browser and frees everything again,
// so nothing of a document stays in memory between two calls. The document
// is owned here: only help_free releases its blocks. Text lines, the table of
// their addresses and the topic titles all live in the far heap: a document
// may be larger than the program's data segment, and 64 titles of 510 bytes
// (32 KB) would not fit beside the program in its own segment.
// Drawing goes only through scr_*, keys come only from kbd_getkey.
#pragma once
#include <stdint.h>
#include "platform/heap.h"

enum : int16_t {
    HELP_MAX_LINES = 8192,
    HELP_MAX_TOPICS = 64,
    HELP_LINE_SIZE = 512,  // line buffer: at most 511 stored bytes and a NUL
};

// Bytes of the format.
enum : uint8_t {
    HELP_TOPIC_MARK = 0x0E,  // a line holding it names a topic
    HELP_CTRL_Z = 0x1A,      // ends the file
};

struct HelpTopic {
    FarPtr title;  // far block of the NUL-terminated title, exactly its length + 1
    int16_t line;  // index of the topic's first text line
};

// The document. help_lines is a far block of HELP_MAX_LINES far addresses,
// one per text line (each a NUL-terminated far block of exactly its length
// + 1 bytes); 0 while nothing is loaded.
extern FarPtr help_lines;
extern int16_t help_line_count;
extern HelpTopic help_topics[HELP_MAX_TOPICS];
extern int16_t help_topic_count;

// A file opened for text-mode reading: CR LF reads as LF, a lone CR stays,
// Ctrl-Z ends the file, a read error ends it too.
struct HelpFile {
    int16_t handle;
    uint16_t length, position;  // bytes in buffer, next byte to hand out
    uint8_t ended;              // Ctrl-Z, a read error or the end of the file seen
    uint8_t buffer[512];
};

int16_t help_open(HelpFile& file, const char* name);  // 1 when open, 0 when not
void help_close(HelpFile& file);

// Loads a file into the (empty) document; 1 on success or when a table
// filled up, 0 after an error box.
int16_t help_load(const char* name);
// One line of at most size - 1 stored bytes and a NUL; 0 at the end of the file.
int16_t help_read_line(HelpFile& file, char* buffer, int16_t size);
// Releases every block of the document and gives free heap memory back.
void help_free();
// The help subsystem's error box; detail may be null or empty. Returns Enter.
int16_t help_error_box(const char* message, const char* detail);

// Copies text line k (0 .. help_line_count - 1), or the title of topic t
// (0 .. help_topic_count - 1), into a HELP_LINE_SIZE buffer.
void help_line_text(int16_t k, char* buffer);
void help_topic_title(int16_t t, char* buffer);

// The viewer.
enum HelpRowsMode : int16_t {
    HELP_ROWS_ALL = 0,
    HELP_ROW_PLAIN = 1,   // only the given topic's row, without markers
    HELP_ROW_MARKED = 2,  // only the given topic's row, with markers
};

int16_t help_view(const char* name);
int16_t help_browse(const char* name);
void help_draw_page(int16_t top);
int16_t help_select_topic(int16_t top);
void help_draw_topic_rows(int16_t first, int16_t topic, HelpRowsMode mode);
int16_t help_key_screen();
