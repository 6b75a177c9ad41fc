// The heap of the DOS build over the simulated DOS memory: far blocks packed
// to the byte in arenas taken from DOS and given back by the minimise step,
// and refusals instead of overruns.
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/host/sim.h"
#include <gtest/gtest.h>

namespace {

class DosHeapTest : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override { heap_far_minimise(); }
};

// Where a block of the DOS heap starts in the PC's memory (its FarPtr is segment:offset).
uint32_t linear(FarPtr p) { return (p >> 16) * 16 + (p & 0xFFFF); }

// Short blocks take exactly their size: 21-byte blocks follow each other
// byte by byte, not paragraph by paragraph.
TEST_F(DosHeapTest, FarBlocksArePackedToTheByte) {
    constexpr int COUNT = 6000;  // 126,000 bytes: two arenas (three if rounded to paragraphs)
    std::vector<FarPtr> blocks;
    for (int k = 0; k < COUNT; ++k) {
        FarPtr p = heap_far_alloc(21);
        ASSERT_NE(0u, p) << k;
        EXPECT_LT(p & 0xFFFF, 16u) << "the offset stays below 16, so the block is reachable from its segment";
        char text[21];
        snprintf(text, sizeof text, "%020d", k);
        heap_far_write(p, 0, text, 21);
        blocks.push_back(p);
    }
    int adjacent = 0;
    for (int k = 1; k < COUNT; ++k) adjacent += linear(blocks[k]) == linear(blocks[k - 1]) + 21;
    EXPECT_GE(adjacent, COUNT - 2) << "only the step to a new arena leaves a gap";
    EXPECT_LE(sim::dos_allocated_paragraphs(), 2u * 0x1000) << "two arenas hold them";
    char buffer[32];
    for (int k = 0; k < COUNT; ++k) {
        char text[21];
        snprintf(text, sizeof text, "%020d", k);
        heap_far_read_string(blocks[k], buffer, sizeof buffer);
        ASSERT_STREQ(text, buffer) << "block " << k << " was overwritten by its neighbour";
    }
    for (FarPtr p : blocks) heap_far_free(p);
    heap_far_minimise();
    EXPECT_EQ(0u, sim::dos_allocated_paragraphs());
}

TEST_F(DosHeapTest, FarBlocksHoldTheirBytesAndGoBackToDos) {
    std::vector<FarPtr> blocks;
    for (int k = 0; k < 3000; ++k) {  // about 200 KB: several arenas
        std::string text = "line " + std::to_string(k) + std::string(k % 97, '.');
        FarPtr p = heap_far_alloc(text.size() + 1);
        ASSERT_NE(0u, p) << k;
        heap_far_write(p, 0, text.c_str(), (uint16_t)(text.size() + 1));
        blocks.push_back(p);
    }
    EXPECT_GT(sim::dos_allocated_paragraphs(), 0x2000u);
    char buffer[200];
    for (int k = 0; k < 3000; ++k) {
        std::string text = "line " + std::to_string(k) + std::string(k % 97, '.');
        heap_far_read_string(blocks[k], buffer, sizeof buffer);
        ASSERT_EQ(text, buffer) << k;
    }
    EXPECT_EQ(4u, heap_far_read_string(blocks[0], buffer, 5)) << "the copy keeps to the buffer";
    EXPECT_STREQ("line", buffer);

    heap_far_free(blocks[0]);
    heap_far_minimise();
    uint32_t held = sim::dos_allocated_paragraphs();
    EXPECT_GT(held, 0u) << "arenas with live blocks stay";
    for (FarPtr p : blocks) heap_far_free(p);
    EXPECT_EQ(0, heap_far_blocks_in_use());
    EXPECT_EQ(held, sim::dos_allocated_paragraphs()) << "freeing only marks the blocks free";
    heap_far_minimise();
    EXPECT_EQ(0u, sim::dos_allocated_paragraphs());
}

TEST_F(DosHeapTest, FarRefusalsWhenDosHasNoRoom) {
    EXPECT_EQ(0u, heap_far_alloc(HEAP_FAR_MAX_BLOCK + 1));
    // Leave DOS with 100 paragraphs.
    uint16_t largest = dos_largest_free();
    uint16_t hog = dos_alloc((uint16_t)(largest - 100));
    ASSERT_NE(0, hog);
    FarPtr small = heap_far_alloc(1000);
    EXPECT_NE(0u, small) << "an arena of what is left";
    EXPECT_EQ(0u, heap_far_alloc(1600)) << "more than is left";
    heap_far_free(small);
    heap_far_minimise();
    dos_free(hog);
    EXPECT_EQ(0u, sim::dos_allocated_paragraphs());
    FarPtr big = heap_far_alloc(HEAP_FAR_MAX_BLOCK);
    EXPECT_NE(0u, big);
    heap_far_write(big, HEAP_FAR_MAX_BLOCK - 4, "end", 4);
    heap_far_free(big);
}

}  // namespace
