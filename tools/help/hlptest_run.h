// The help test program, shared by HLPTEST.COM (DOS) and its host twin
// hlptest_script: runs the help viewer, or only the loader, on a file and
// writes what it measured to HLPTEST.TXT in the current directory.
//
// Arguments (one text, as a DOS command tail):
//   [NAME]      help_view(NAME), default vsmodem.hlp
//   /N          help_view with an empty name
//   /L NAME     help_load(NAME) and help_free, no browsing
//   /F KB ...   first hold DOS memory so that the largest free block is KB
//               kilobytes (when there is more), then go on as above
// HLPTEST.TXT holds "key value" lines: result, free_before, free_after (the
// largest free DOS block in paragraphs), and for /L also lines, topics,
// bytes (text stored, NULs included) and free_loaded.
#pragma once
#include <stdint.h>

int16_t hlptest_run(const char* arguments);
