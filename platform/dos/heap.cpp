// The heaps of the DOS build.
//
// Near heap: a fixed area in the program's segment, carved into blocks that
// each start with a 16-bit header (block size in bytes, header included, with
// bit 0 set while the block is in use). Freed blocks are merged with free
// neighbours when the heap is minimised or searched.
//
// Far heap: memory blocks taken from DOS (arenas of up to 64 KB), each filled
// from the bottom up. Freeing a block only lowers its arena's count of live
// blocks; an arena whose count reaches zero starts empty again, and the
// minimise step gives such arenas back to DOS. A FarPtr is segment:offset with
// the offset below 16, so a whole block is reachable from its segment.
#include "platform/heap.h"
#include <string.h>
#include "platform/cpu.h"
#include "platform/dos.h"

namespace {

// ---- Near heap ------------------------------------------------------------

constexpr uint16_t NEAR_HEAP_SIZE = 4096;
constexpr uint16_t NEAR_HEADER = 2;
constexpr uint16_t NEAR_IN_USE = 1;

alignas(2) uint8_t near_area[NEAR_HEAP_SIZE];
bool near_ready;
uint16_t near_live;

uint16_t& header_at(uint16_t pos) { return *(uint16_t*)(near_area + pos); }

void near_start() {
    if (near_ready) return;
    header_at(0) = NEAR_HEAP_SIZE;  // one free block over the whole area
    near_ready = true;
}

// Join the free blocks that follow the free block at pos.
void near_merge_after(uint16_t pos) {
    uint16_t& h = header_at(pos);
    while (pos + h < NEAR_HEAP_SIZE && !(header_at(pos + h) & NEAR_IN_USE)) h += header_at(pos + h);
}

// ---- Far heap -------------------------------------------------------------

constexpr uint16_t ARENA_PARAGRAPHS = 0x1000;  // 64 KB, the most one segment reaches
constexpr uint16_t MAX_ARENAS = 24;

struct Arena {
    uint16_t segment;     // 0: slot unused
    uint16_t paragraphs;  // size of the DOS block
    uint16_t used;        // paragraphs handed out from the bottom
    uint16_t live;        // blocks not yet freed
};
Arena arenas[MAX_ARENAS];

uint16_t paragraphs_for(uint32_t size) { return (uint16_t)((size + 15) >> 4); }

FarPtr far_ptr(uint16_t segment) { return (FarPtr)segment << 16; }
uint16_t ptr_segment(FarPtr p) { return (uint16_t)(p >> 16); }
uint16_t ptr_offset(FarPtr p) { return (uint16_t)p; }

Arena* arena_of(FarPtr p) {
    uint16_t seg = ptr_segment(p);
    for (Arena& a : arenas)
        if (a.segment && seg >= a.segment && seg < a.segment + a.paragraphs) return &a;
    return nullptr;
}

// A new arena with room for `need` paragraphs: 64 KB when DOS has it, else
// the largest block DOS can give.
Arena* new_arena(uint16_t need) {
    for (Arena& a : arenas) {
        if (a.segment) continue;
        uint16_t size = ARENA_PARAGRAPHS;
        uint16_t largest = dos_largest_free();
        if (largest < size) size = largest;
        if (size < need) return nullptr;
        uint16_t seg = dos_alloc(size);
        if (!seg) return nullptr;
        a = Arena{seg, size, 0, 0};
        return &a;
    }
    return nullptr;
}

}  // namespace

void* heap_near_alloc(uint16_t size) {
    near_start();
    if (size > NEAR_HEAP_SIZE - NEAR_HEADER) return nullptr;
    uint16_t need = (uint16_t)((size + NEAR_HEADER + 1) & ~1u);
    for (uint16_t pos = 0; pos < NEAR_HEAP_SIZE; pos += header_at(pos) & ~NEAR_IN_USE) {
        if (header_at(pos) & NEAR_IN_USE) continue;
        near_merge_after(pos);
        uint16_t have = header_at(pos);
        if (have < need) continue;
        if (have - need >= NEAR_HEADER + 2) {  // split off the rest as a free block
            header_at(pos + need) = (uint16_t)(have - need);
            have = need;
        }
        header_at(pos) = (uint16_t)(have | NEAR_IN_USE);
        ++near_live;
        return near_area + pos + NEAR_HEADER;
    }
    return nullptr;
}

void heap_near_free(void* block) {
    if (!block) return;
    header_at((uint16_t)((uint8_t*)block - near_area - NEAR_HEADER)) &= ~NEAR_IN_USE;
    --near_live;
}

// The near area is part of the program's own memory block: merging is all
// there is to do, nothing can go back to DOS.
void heap_near_minimise() {
    near_start();
    for (uint16_t pos = 0; pos < NEAR_HEAP_SIZE; pos += header_at(pos) & ~NEAR_IN_USE)
        if (!(header_at(pos) & NEAR_IN_USE)) near_merge_after(pos);
}

FarPtr heap_far_alloc(uint32_t size) {
    if (size > HEAP_FAR_MAX_BLOCK) return 0;
    uint16_t need = paragraphs_for(size ? size : 1);
    Arena* found = nullptr;
    for (Arena& a : arenas)
        if (a.segment && a.paragraphs - a.used >= need) {
            found = &a;
            break;
        }
    if (!found) found = new_arena(need);
    if (!found) return 0;
    FarPtr p = far_ptr((uint16_t)(found->segment + found->used));
    found->used += need;
    ++found->live;
    return p;
}

void heap_far_free(FarPtr block) {
    if (block == 0) return;
    Arena* a = arena_of(block);
    if (!a || a->live == 0) return;
    if (--a->live == 0) a->used = 0;  // the whole arena is free again
}

void heap_far_minimise() {
    for (Arena& a : arenas)
        if (a.segment && a.live == 0) {
            dos_free(a.segment);
            a = Arena{};
        }
}

void heap_far_read(FarPtr block, uint16_t offset, void* dst, uint16_t count) {
    far_read(ptr_segment(block), (uint16_t)(ptr_offset(block) + offset), dst, count);
}

void heap_far_write(FarPtr block, uint16_t offset, const void* src, uint16_t count) {
    far_write(ptr_segment(block), (uint16_t)(ptr_offset(block) + offset), src, count);
}

uint16_t heap_far_read_string(FarPtr block, char* dst, uint16_t size) {
    uint16_t n = 0;
    if (size == 0) return 0;
    for (;;) {
        uint8_t b = n + 1 < size ? far_peek8(ptr_segment(block), (uint16_t)(ptr_offset(block) + n)) : 0;
        dst[n] = (char)b;
        if (!b) return n;
        ++n;
    }
}

HeapUse heap_in_use() {
    uint16_t far_live = 0;
    for (const Arena& a : arenas) far_live = (uint16_t)(far_live + a.live);
    return HeapUse{near_live, far_live};
}
