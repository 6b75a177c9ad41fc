// The heaps of the DOS build over the simulated DOS memory: near blocks that
// never overlap and are merged again, far blocks in arenas taken from DOS and
// given back by the minimise step, and refusals instead of overruns.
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
    void TearDown() override {
        heap_near_minimise();
        heap_far_minimise();
    }
};

TEST_F(DosHeapTest, NearBlocksDoNotOverlapAndComeBackMerged) {
    std::vector<uint8_t*> blocks;
    for (uint8_t k = 0;; ++k) {
        uint8_t* p = (uint8_t*)heap_near_alloc(37);
        if (!p) break;
        memset(p, k, 37);
        blocks.push_back(p);
    }
    ASSERT_GT(blocks.size(), 50u);
    EXPECT_LT(blocks.size(), 4096u / 37);
    for (size_t k = 0; k < blocks.size(); ++k)
        for (int i = 0; i < 37; ++i) ASSERT_EQ((uint8_t)k, blocks[k][i]) << k;
    EXPECT_EQ(blocks.size(), heap_in_use().near_blocks);
    EXPECT_EQ(nullptr, heap_near_alloc(2000)) << "the area is full";
    for (uint8_t* p : blocks) heap_near_free(p);
    EXPECT_EQ(0, heap_in_use().near_blocks);
    void* whole = heap_near_alloc(4000);  // only after merging do the freed pieces hold it
    EXPECT_NE(nullptr, whole);
    heap_near_free(whole);
    EXPECT_EQ(nullptr, heap_near_alloc(5000));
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
    EXPECT_EQ(0, heap_in_use().far_blocks);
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
