// Heap memory: a near heap of blocks the program reaches with ordinary
// pointers, and a far heap of blocks beyond the program's own data segment.
//
// On DOS the near heap is a fixed area inside the program's segment and the
// far heap suballocates memory blocks taken from DOS; a freed block is only
// marked free, and the minimise steps are what give memory back to DOS. On the
// host both heaps are the C library's, so the sanitizers see every block; the
// minimise steps do nothing there.
//
// Far blocks are reached only through the heap_far_* accessors; a FarPtr is a
// handle that must not be taken apart by callers.
#pragma once
#include <stdint.h>

typedef uint32_t FarPtr;  // 0: no block

void* heap_near_alloc(uint16_t size);  // null when there is no room
void heap_near_free(void* block);      // null is ignored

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

// Merge free blocks and give what is wholly free back to DOS.
void heap_near_minimise();
void heap_far_minimise();

// Blocks allocated and not yet freed, per heap.
struct HeapUse {
    uint16_t near_blocks;
    uint16_t far_blocks;
};
HeapUse heap_in_use();
