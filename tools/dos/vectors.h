// The vector record file of the test tools: one line "vv ssss:oooo" per
// interrupt vector in hexadecimal, then optionally "free pppp" (the largest
// free memory block in paragraphs) and the lines of `more`. Written by
// VECDUMP (which adds the machine state a program may leave changed: the
// 8259's mask, the text page, the cursor shape, the border colour) and by
// the key feeder.
#pragma once
#include <stdint.h>

enum : uint16_t { VECTOR_TABLE_BYTES = 1024 };

// Write `table` (the 1024 bytes of a vector table) to the file `name`;
// free_paragraphs below 0 leaves out the free line; `more` (lines with their
// CR LF, or null) follows. True when all was written.
bool write_vector_file(const char* name, const uint8_t* table, int32_t free_paragraphs, const char* more = nullptr);
