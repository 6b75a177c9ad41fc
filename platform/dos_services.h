// The DOS services the programs call and the simulated PC answers: the
// interrupt numbers, the function numbers (AH of INT 21h), the error codes
// and the fields of the program segment prefix in use. Both sides take the
// numbers from here; platform/dos.h wraps the calls.
#pragma once
#include <stdint.h>

enum : uint8_t {
    INT_DOS = 0x21,
    INT_DOS_CTRL_C = 0x23,
    INT_DOS_CRITICAL = 0x24,
    INT_DOS_IDLE = 0x28,  // called by DOS while it waits for a key for a program (DOSBox-X's does)
    INT_MULTIPLEX = 0x2F,
};

// Function numbers (AH of INT 21h).
enum : uint8_t {
    DOS_FN_WRITE_CHAR = 0x02,
    DOS_FN_READ_KEY_NO_ECHO = 0x07,
    DOS_FN_WRITE_STRING = 0x09,  // ended by '$'
    DOS_FN_STDIN_STATUS = 0x0B,
    DOS_FN_SELECT_DRIVE = 0x0E,       // DL drive (0: A)
    DOS_FN_CURRENT_DRIVE = 0x19,      // AL drive (0: A)
    DOS_FN_SET_VECTOR = 0x25,
    DOS_FN_PARSE_NAME = 0x29,
    DOS_FN_VERSION = 0x30,
    DOS_FN_KEEP = 0x31,
    DOS_FN_INDOS_ADDRESS = 0x34,
    DOS_FN_GET_VECTOR = 0x35,
    DOS_FN_CHANGE_DIRECTORY = 0x3B,   // DS:DX path
    DOS_FN_CREATE = 0x3C,
    DOS_FN_OPEN = 0x3D,
    DOS_FN_CLOSE = 0x3E,
    DOS_FN_READ = 0x3F,
    DOS_FN_WRITE = 0x40,
    DOS_FN_DELETE = 0x41,
    DOS_FN_ATTRIBUTES = 0x43,
    DOS_FN_ALLOC = 0x48,
    DOS_FN_FREE = 0x49,
    DOS_FN_RESIZE = 0x4A,
    DOS_FN_EXEC = 0x4B,
    DOS_FN_EXIT = 0x4C,
    DOS_FN_CURRENT_DIRECTORY = 0x47,  // DL drive (0: current), DS:SI 64 bytes, without the first '\\'
    DOS_FN_RETURN_CODE = 0x4D,
    DOS_FN_LIST_OF_LISTS = 0x52,  // ES:BX; the first memory block's segment at BX-2
    DOS_FN_RENAME = 0x56,
    DOS_FN_GET_PSP = 0x62,
    DOS_FN_COMMIT = 0x68,
};

// AL of function 43h.
enum : uint8_t { DOS_ATTRIBUTES_GET = 0x00, DOS_ATTRIBUTES_SET = 0x01 };
// AL of function 4Bh.
enum : uint8_t { DOS_EXEC_LOAD_AND_RUN = 0x00 };

// Fields of the program segment prefix.
enum : uint16_t {
    PSP_MEMORY_END = 0x02,   // the segment past the program's memory block
    PSP_PARENT = 0x16,       // segment of the parent's PSP
    PSP_ENVIRONMENT = 0x2C,  // segment of the program's environment block
    PSP_FCB1 = 0x5C,         // two unopened file control blocks, 16 bytes each
    PSP_FCB2 = 0x6C,
    PSP_FCB_SIZE = 16,
    PSP_TAIL = 0x80,         // command tail: length byte, then the text and a CR
};
