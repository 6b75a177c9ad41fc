// The heap of the host build: over the C library's allocator, so the
// address sanitizer sees overruns and leaks of every block. A far block is a
// handle into a table of host blocks with their sizes; every access is checked
// against the size.
#include "platform/heap.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "platform/host/heap_host.h"

namespace sim_heap {
long allocations_left = -1;
}

namespace {

struct FarBlock {
    uint8_t* data;
    uint32_t size;
};
std::vector<FarBlock> far_blocks;  // handle k + 1 is entry k; data null when free

bool may_allocate() {
    if (sim_heap::allocations_left == 0) return false;
    if (sim_heap::allocations_left > 0) --sim_heap::allocations_left;
    return true;
}

FarBlock& far_block(FarPtr block, uint32_t offset, uint32_t count) {
    if (block == 0 || block > far_blocks.size() || !far_blocks[block - 1].data ||
        offset + count > far_blocks[block - 1].size) {
        fprintf(stderr, "heap: far access %u+%u outside block %u\n", offset, count, block);
        abort();
    }
    return far_blocks[block - 1];
}

}  // namespace

FarPtr heap_far_alloc(uint32_t size) {
    if (size > HEAP_FAR_MAX_BLOCK || !may_allocate()) return 0;
    uint8_t* p = (uint8_t*)malloc(size ? size : 1);
    if (!p) return 0;
    for (size_t k = 0; k < far_blocks.size(); ++k)
        if (!far_blocks[k].data) {
            far_blocks[k] = FarBlock{p, size};
            return (FarPtr)(k + 1);
        }
    far_blocks.push_back(FarBlock{p, size});
    return (FarPtr)far_blocks.size();
}

void heap_far_free(FarPtr block) {
    if (block == 0) return;
    FarBlock& b = far_block(block, 0, 0);
    free(b.data);
    b.data = nullptr;
}

void heap_far_read(FarPtr block, uint16_t offset, void* dst, uint16_t count) {
    memcpy(dst, far_block(block, offset, count).data + offset, count);
}

void heap_far_write(FarPtr block, uint16_t offset, const void* src, uint16_t count) {
    memcpy(far_block(block, offset, count).data + offset, src, count);
}

uint16_t heap_far_read_string(FarPtr block, char* dst, uint16_t size) {
    FarBlock& b = far_block(block, 0, 0);
    uint16_t n = 0;
    while (n + 1 < size && n < b.size && b.data[n]) {
        dst[n] = (char)b.data[n];
        ++n;
    }
    if (size > 0) dst[n] = '\0';
    return n;
}

void heap_far_minimise() {}

uint16_t heap_far_blocks_in_use() {
    uint16_t live = 0;
    for (const FarBlock& b : far_blocks)
        if (b.data) ++live;
    return live;
}
