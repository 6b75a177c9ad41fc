// Heap memory: a far heap of blocks beyond the program's own data segment,
// each of exactly the size asked for.
//
// On DOS the far heap suballocates memory blocks taken from DOS; a freed
// block is only marked free, and the minimise step is what gives memory back
// to DOS. On the host the blocks are the C library's, so the sanitizers see
// every one; the minimise step does nothing there.
//
// There is no near heap: nothing is allocated inside the program's segment.
//
// Far blocks are reached only through the heap_far_* accessors; a FarPtr is a
// handle that must not be taken apart by callers.
#pragma once
#include <stdint.h>

typedef uint32_t FarPtr;  // 0: no block

// Blocks of up to HEAP_FAR_MAX_BLOCK bytes.
enum : uint32_t { HEAP_FAR_MAX_BLOCK = 0xFFF0 };
FarPtr heap_far_alloc(uint32_t size);  // 0 when there is no room
void heap_far_free(FarPtr block);      // 0 is ignored

// Copies between near memory and bytes offset .. offset + count - 1 of a far
// block; the range must lie inside the block.
void heap_far_read(FarPtr block, uint16_t offset, void* dst, uint16_t count);
void heap_far_write(FarPtr block, uint16_t offset, const void* src, uint16_t count);
// Copies the NUL-terminated string at the start of a far block into dst, at
// most size - 1 bytes and a NUL; returns the length copied.
uint16_t heap_far_read_string(FarPtr block, char* dst, uint16_t size);

// Give what is wholly free back to DOS.
void heap_far_minimise();

// Far blocks allocated and not yet freed.
uint16_t heap_far_blocks_in_use();
