// The way back from a child program, shared by both targets' dos_exec
// (platform/dos/exec.cpp, platform/host/exec.cpp): what a child may have
// left behind and what the parent puts back before it relies on the machine
// again. The child's faults are its own; that the parent then hangs is not.
//
// - The interrupt vectors as they were before the child ran, where the
//   memory they point into is held by no program after it (a free block, or
//   the parent's own area, where the child's handlers were before the
//   parent's image came back over them); a vector into a block that another
//   program still holds (a resident program the child loaded, or the child
//   itself when it stayed resident) stays, so that program keeps working.
// - Both 8259s: nothing left in service (the child may have ended inside its
//   own interrupt handler, before its end of interrupt), both masks as they
//   were; the speaker bits of port 61h; the timer's channel 0 programmed
//   again when the child changed its mode or rate.
// - The current drive and directory (games change to their data folder).
// - The parent's own memory block, which a child may free or shrink, and the
//   DOS memory chain, whose headers a child may overwrite.
// - When the way back is lost: the line hung up, a message, an exit status.
#pragma once
#include <stdint.h>
#include "platform/dos.h"

enum : uint16_t {
    VECTOR_COUNT = 256,
    VECTOR_TABLE_SIZE = VECTOR_COUNT * 4,  // at 0000:0000, offset then segment each
    DIRECTORY_SIZE = 65,                   // '\' and function 47h's 64 bytes: the path without drive and first '\', its NUL
};

// What dos_exec saves before the child runs.
struct ExecMachine {
    uint8_t pic_mask;        // master 8259
    uint8_t pic2_mask;       // slave 8259
    uint8_t system_control;  // port 61h: the timer 2 gate and speaker data bits
    uint8_t pit_status;      // channel 0's read-back status: mode, access, BCD
    uint16_t pit_reload;     // channel 0's count as measured (0: 65536)
    uint8_t drive;           // 0: A
    char directory[DIRECTORY_SIZE];
    // The first block of the DOS memory chain (0: not known, every vector
    // the child changed is put back unless it stayed resident), and the
    // parent's PSP, which owns its blocks.
    uint16_t first_block;
    uint16_t psp;
    uint8_t vectors[VECTOR_TABLE_SIZE];
};

// The machine now, for the parent whose PSP is `psp`.
void exec_machine_save(ExecMachine& saved, uint16_t psp);

// After the child has ended with `status` (termination type in the high
// byte), or did not start (status 0): each vector the child changed put back
// as the rule above says, written into the table with interrupts off (INT
// 21h itself may be one of them); the 8259s, the speaker and the timer; then
// the drive and directory. Returns the number of vectors put back.
uint16_t exec_machine_put_back(const ExecMachine& saved, uint16_t status);

// Whether a vector's target lies in memory that a program other than the
// parent holds, by the memory chain from saved.first_block.
bool exec_target_held(const ExecMachine& saved, FarAddr target);

// The child's exit status (function 4Dh), asked through the INT 21h vector
// as it was before the child: a child that left that vector pointing into
// its own memory, freed and overwritten by now, would take the call there.
// The vector the child left is back afterwards where it points into memory
// another program holds (as exec_machine_put_back judges it).
uint16_t exec_return_code(const ExecMachine& saved);

// The parent's memory block after the child, found by walking the DOS
// memory chain from its first block.
enum ExecMemory : uint8_t {
    EXEC_MEMORY_KEPT,    // ours again at its size (a freed block is taken back)
    EXEC_MEMORY_LOST,    // another program holds it, or it cannot grow back
    EXEC_MEMORY_BROKEN,  // the chain does not walk to its last block, or skips ours
};
// `psp`: the parent's PSP (its block's header is the paragraph below);
// `paragraphs`: the size the block must have.
ExecMemory exec_memory_check(uint16_t first_block, uint16_t psp, uint16_t paragraphs);
// The first block of the memory chain (function 52h), or 0 where DOS does
// not give it.
uint16_t exec_first_memory_block();

enum ExecLostReason : uint8_t {
    EXEC_LOST_IMAGE,  // the image could not come back (what the DOS build's resident part says)
    EXEC_LOST_BLOCK,  // the parent's memory block was freed or shrunk for good
    EXEC_LOST_CHAIN,  // the memory chain is broken
    EXEC_LOST_COPY,   // the image's copy in extended memory was damaged or could not be read back
};
// Ends the program as dos_exec_lost says (the mask, then its hang-up, its
// vectors and exit status) with the message of `reason`; does not return.
// On DOS this is the resident part's own way out (exec_call.asm).
[[noreturn]] void exec_end_lost(ExecLostReason reason);
// The message each reason prints: CR LF, the text, CR LF, and a '$'.
const char* exec_lost_message(ExecLostReason reason);
// The messages of EXEC_LOST_IMAGE and EXEC_LOST_COPY, in the DOS build the
// resident part's own (platform/dos/exec_call.asm).
extern "C" const char exec_lost_image_text[], exec_lost_copy_text[];
