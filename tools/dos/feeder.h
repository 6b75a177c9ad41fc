// The key feeder's resident part: state shared between the C++ set-up code
// (feeder.cpp) and the interrupt hooks (feeder_res.asm).
//
// The hooks find everything through this one object, at the same offsets in
// every copy of the program, so a second run of the feeder can read the
// resident copy's state from its segment.
#pragma once
#include <stddef.h>
#include "platform/cpu.h"
#include "tools/script/keyscript.h"

enum : uint16_t {
    FEEDER_MAX_KEYS = 512,
    FEEDER_CAPTURE_SLOTS = 256,          // one 16 KB slot of extended memory each
    FEEDER_VECTOR_SLOT = FEEDER_CAPTURE_SLOTS,  // the slot after them: two copies of the vector table
    FEEDER_VECTORS_AT_START = 0,         // offsets within the vector slot
    FEEDER_VECTORS_AT_EXIT = 1024,
    FEEDER_IDENTIFY = 0xF1E0,            // INT 16h AX: answers FEEDER_IDENTIFIED, ES = resident segment
    FEEDER_IDENTIFIED = 0x1EF1,
    FEEDER_CAPTURE_NOW = 0xF1E1,         // INT 16h AX: capture the screen now, BL = kind
};

struct FeederState {
    FarAddr old_int1c;        // 0
    FarAddr old_int16;        // 4
    FarAddr xms_entry;        // 8: the extended-memory driver
    uint16_t xms_handle;      // 12: block of FEEDER_CAPTURE_SLOTS slots
    uint16_t key_count;       // 14
    uint16_t key_index;       // 16: next key to type
    uint16_t capture_count;   // 18
    uint16_t capture_limit;   // 20
    uint16_t captures_lost;   // 22: taken while every slot was full
    uint32_t last_key_tick;   // 24: BIOS tick count when the last key was typed
    uint8_t waiting;          // 28: the program waits in INT 16h (or DOS in INT 28h) for a key
    uint8_t busy;             // 29: a hook is at work
    uint8_t stall_written;    // 30: the captures were written at a stall
    uint8_t reserved;         // 31
    FarAddr stall_writer;     // 32: entry stub of the code that writes the captures at a stall
    FarAddr indos;            // 36: DOS's busy flag
    FarAddr old_int21;        // 40
    uint16_t shell_psp;       // 44: the parent of the program under test
    uint8_t exit_recorded;    // 46: the vectors were copied at its exit
    uint8_t reserved2;        // 47
    FarAddr old_int28;        // 48
};
static_assert(sizeof(FeederState) == 52, "feeder_res.asm uses these offsets");
static_assert(offsetof(FeederState, xms_handle) == 12 && offsetof(FeederState, key_count) == 14 &&
                  offsetof(FeederState, capture_count) == 18 &&
                  offsetof(FeederState, last_key_tick) == 24 && offsetof(FeederState, waiting) == 28 &&
                  offsetof(FeederState, stall_writer) == 32 && offsetof(FeederState, indos) == 36 &&
                  offsetof(FeederState, old_int21) == 40 && offsetof(FeederState, shell_psp) == 44 &&
                  offsetof(FeederState, exit_recorded) == 46 && offsetof(FeederState, old_int28) == 48,
              "feeder_res.asm uses these offsets");

extern "C" {
extern FeederState feeder_state;
extern ScriptKey feeder_keys[FEEDER_MAX_KEYS];

// Hook entry points (far addresses in this segment).
void feeder_int1c();
void feeder_int16();
void feeder_int21();
void feeder_int28();
// The stall writer's entry: feeder_write_at_stall on a stack of the feeder's own.
void feeder_stall_entry();
// Writes the captures at a stall (feeder.cpp).
void feeder_write_at_stall();

// Call the extended-memory driver with AX and DX; returns DX:AX as it left them.
__attribute__((regparm(0))) uint32_t feeder_xms(uint32_t ax, uint32_t dx);
// Copy `length` (even) bytes from offset `from` of the capture block to near `to`; 1 on success.
__attribute__((regparm(0))) uint32_t feeder_xms_read(uint32_t from, void* to, uint32_t length);
// Copy the interrupt vector table to offset `to` of the capture block; 1 on success.
__attribute__((regparm(0))) uint32_t feeder_xms_save_vectors(uint32_t to);
}
