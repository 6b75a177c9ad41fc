// The heap of the DOS build.
//
// Far heap: memory blocks taken from DOS (arenas of up to 64 KB), each filled
// from the bottom up and packed to the byte, so a block takes exactly the
// bytes it was asked for (a help line of 20 characters takes 21 bytes, not
// the 32 that a paragraph-rounded allocator would take). Freeing a block only
// lowers its arena's count of live blocks; an arena whose count reaches zero
// starts empty again, and the minimise step gives such arenas back to DOS. A
// FarPtr is segment:offset with the offset below 16, so a whole block is
// reachable from its segment.
//
// There is no near heap: nothing allocates from the program's own segment,
// so the .COM's memory block stays as small as its code, data and stack.
#include "platform/heap.h"
#include "platform/cpu.h"
#include "platform/dos.h"

namespace {

// ---- Far heap -------------------------------------------------------------

constexpr uint16_t ARENA_PARAGRAPHS = 0x1000;  // 64 KB, the most one segment reaches
constexpr uint16_t MAX_ARENAS = 24;

struct Arena {
    uint16_t segment;     // 0: slot unused
    uint16_t paragraphs;  // size of the DOS block
    uint32_t used;        // bytes handed out from the bottom
    uint16_t live;        // blocks not yet freed
};
Arena arenas[MAX_ARENAS];

uint16_t paragraphs_for(uint32_t size) { return (uint16_t)((size + 15) >> 4); }
uint32_t arena_bytes(const Arena& a) { return (uint32_t)a.paragraphs << 4; }

// Byte `position` of the arena, as a segment:offset with the offset below 16.
FarPtr far_ptr(const Arena& a, uint32_t position) {
    return (FarPtr)(uint16_t)(a.segment + (position >> 4)) << 16 | (position & 15);
}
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

FarPtr heap_far_alloc(uint32_t size) {
    if (size > HEAP_FAR_MAX_BLOCK) return 0;
    uint32_t need = size ? size : 1;
    Arena* found = nullptr;
    for (Arena& a : arenas)
        if (a.segment && arena_bytes(a) - a.used >= need) {
            found = &a;
            break;
        }
    if (!found) found = new_arena(paragraphs_for(need));
    if (!found) return 0;
    FarPtr p = far_ptr(*found, found->used);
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

uint16_t heap_far_blocks_in_use() {
    uint16_t live = 0;
    for (const Arena& a : arenas) live = (uint16_t)(live + a.live);
    return live;
}
