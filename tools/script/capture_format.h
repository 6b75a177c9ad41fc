// The screen capture file: what a text screen showed at one moment.
//
// Written by the DOS key feeder (each time the program waits for a key, and
// once after it ends) and by the host programs that replay a key script on
// the simulated PC, so that both can be compared byte for byte. A file is
// this header and then columns x rows cells of two bytes each, character
// then attribute, row by row from the top left: the page of text video
// memory as the BIOS data area describes it.
#pragma once
#include <stdint.h>

enum : uint8_t {
    CAPTURE_KEY_WAIT = 'W',  // the program waited for a key and none was typed yet
    CAPTURE_STALL = 'S',     // it waited for a key after the script's last key
    CAPTURE_END = 'E',       // after the program ended
};

struct CaptureHeader {
    char magic[4];           // "SCRN"
    uint8_t kind;            // CAPTURE_*
    uint8_t reserved0;
    uint8_t columns;         // BDA 4Ah
    uint8_t rows;            // BDA 84h + 1
    uint8_t cursor_column;   // BDA 50h + 2 x page
    uint8_t cursor_row;
    uint16_t cursor_shape;   // BDA 60h: end scan line low, start high (bit 13 set: hidden)
    uint8_t video_mode;      // BDA 49h
    uint8_t page;            // BDA 62h
    uint16_t sequence;       // 0, 1, 2 ... in the order the key waits came
    uint16_t keys_typed;     // keys of the script typed before this moment
    uint16_t reserved1;
};
static_assert(sizeof(CaptureHeader) == 20, "the feeder's resident code writes this layout");

enum : uint16_t {
    CAPTURE_HEADER_SIZE = sizeof(CaptureHeader),
    CAPTURE_MAX_BYTES = 16384,  // header and cells of one capture, at most
};
