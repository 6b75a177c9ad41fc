// The way back from a child program, shared by both targets' dos_exec
// (platform/dos/exec.cpp, platform/host/exec.cpp): what a child may have
// left behind and what the parent puts back before it relies on the machine
// again. The child's faults are its own; that the parent then hangs is not.
//
// - The interrupt vectors and the master 8259's mask as they were before the
//   child ran (a handler in the child's freed memory would run whatever lands
//   there next; a mask with the timer or keyboard off would stop every wait).
// - The parent's own memory block, which a child may free or shrink, and the
//   DOS memory chain, whose headers a child may overwrite.
// - When the way back is lost: the line hung up, a message, an exit status.
#pragma once
#include <stdint.h>
#include "platform/dos.h"

enum : uint16_t {
    VECTOR_COUNT = 256,
    VECTOR_TABLE_SIZE = VECTOR_COUNT * 4,  // at 0000:0000, offset then segment each
};

// What dos_exec saves before the child runs.
struct ExecMachine {
    uint8_t pic_mask;
    uint8_t vectors[VECTOR_TABLE_SIZE];
};

// The vectors and the 8259's mask now.
void exec_machine_save(ExecMachine& saved);

// After the child has ended with `status` (termination type in the high
// byte): the mask as saved, and each vector the child changed as it was,
// written into the table with interrupts off (INT 21h itself may be one of
// them). A child that stayed resident (type 3) keeps its vectors: they point
// into memory it still holds. Returns the number of vectors put back.
uint16_t exec_machine_put_back(const ExecMachine& saved, uint16_t status);

// The child's exit status (function 4Dh), asked through the INT 21h vector
// as it was before the child: a child that left that vector pointing into
// its own memory, freed and overwritten by now, would take the call there.
// A child that stayed resident gets its vector back.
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
};
// Ends the program as dos_exec_lost says (the mask, then its hang-up, its
// vectors and exit status) with the message of `reason`; does not return.
// On DOS this is the resident part's own way out (exec_call.asm).
[[noreturn]] void exec_end_lost(ExecLostReason reason);
// The message each reason prints: CR LF, the text, CR LF, and a '$'.
const char* exec_lost_message(ExecLostReason reason);
