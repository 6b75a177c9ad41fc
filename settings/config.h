// The configuration file vsmodem.cfg: key=value lines, read once at start-up
// one key at a time, and written whole at exit.
//
// Reading: bit 7 of every byte is cleared, CRs are dropped, LF or NUL ends a
// line, a last line without an end is not read, "#" lines and empty lines are
// comments, the key is the text before the first "=" (blanks and case
// included) and the first occurrence counts. Values are cut to the capacity
// of the text they go into, and lines to 129 characters.
//
// Writing goes to a new file beside the old one, which is replaced only once
// the new file is complete: a write that falls short leaves the previous
// configuration as it was.
#pragma once
#include <stdint.h>

enum : int16_t {
    CFG_BLOCK_SIZE = 1024,
    CFG_LINE_SIZE = 130,  // 129 characters and the terminator
};

extern const char CFG_FILE_NAME[];  // "vsmodem.cfg"
extern const char CFG_NEW_NAME[];   // the file written before it replaces vsmodem.cfg

// Reader state, shared by all lookups and reset at the start of each.
extern uint8_t cfg_block[CFG_BLOCK_SIZE];
extern int16_t cfg_block_count;
extern int16_t cfg_block_pos;

int16_t cfg_load();   // 0 when there is no file, else 1
int16_t cfg_save();   // 1 when the whole file was written and is in place, else 0
// value_out holds CFG_LINE_SIZE bytes.
int16_t cfg_lookup(const char* file_name, const char* key, char* value_out);
int16_t cfg_read_line(int16_t handle, char* line);   // line holds CFG_LINE_SIZE bytes
int16_t cfg_read_byte(int16_t handle, uint8_t* out);
