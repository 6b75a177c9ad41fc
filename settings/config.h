// The configuration file vsmodem.cfg: key=value lines, read once at start-up
// one key at a time, and written whole at exit.
//
// Reading: bit 7 of every byte is cleared, CRs are dropped, LF or NUL ends a
// line, text after the last line end is a last line too, a UTF-8 byte-order
// mark at the start is skipped, "#" lines and empty lines are comments, the
// key is the text before the first "=" (blanks and case included) and the
// first occurrence counts. Values are cut to the capacity of the text they
// go into, and lines to 129 characters.
//
// Writing goes to a temporary file beside the old one (vsmodem.new, or
// vsmodem.tmp while vsmodem.new is not the launcher's to write), which is
// read back and replaces vsmodem.cfg only once it holds every byte: a disk
// that fills up, even one that reports the writes as done, leaves the
// previous configuration as it was. A save stopped after vsmodem.cfg was
// removed leaves the complete file under the temporary name, and the next
// start reads it from there.
#pragma once
#include <stdint.h>

enum : int16_t {
    CFG_BLOCK_SIZE = 1024,
    CFG_LINE_SIZE = 130,  // 129 characters and the terminator
};

extern const char CFG_FILE_NAME[];  // "vsmodem.cfg"
extern const char CFG_NEW_NAME[];   // the file written before it replaces vsmodem.cfg
extern const char CFG_SPARE_NAME[]; // written instead while vsmodem.new is a directory or protected

// Reader state, shared by all lookups and reset at the start of each.
extern uint8_t cfg_block[CFG_BLOCK_SIZE];
extern int16_t cfg_block_count;
extern int16_t cfg_block_pos;

int16_t cfg_load();   // 0 when there is no file (nor a complete one left by a save cut short), else 1
int16_t cfg_save();   // 1 when the whole file was written, read back and is in place, else 0
// value_out holds CFG_LINE_SIZE bytes.
int16_t cfg_lookup(const char* file_name, const char* key, char* value_out);
// 1 when a line was read (without its line end), 0 at the end of the file.
int16_t cfg_read_line(int16_t handle, char* line);   // line holds CFG_LINE_SIZE bytes
int16_t cfg_read_byte(int16_t handle, uint8_t* out);
