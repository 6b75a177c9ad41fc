// Drawing through the bank window: lines, banks, clearing, the pattern and
// text, on the simulated adapter's display memory.
#include <algorithm>
#include <set>
#include <utility>
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"
#include "tests/svgaprobe/probe_fixture.h"

namespace {

using Points = std::set<std::pair<int, int>>;

constexpr int ORIGIN = 100;  // lines are drawn relative to (100, 100)
constexpr uint8_t INK = 9;

}  // namespace

class GfxTest : public ProbeTest {
protected:
    // Mode 101h set and cleared on an adapter of `total_memory` 64 KB units.
    void surface(uint16_t total_memory = 8, uint16_t granularity_kb = 64) {
        only_mode_101h(total_memory, granularity_kb);
        start();
        vbe_total_kb = (int32_t)total_memory * 64;
        vbe_set_mode_clear(0x101);
    }

    // The points of colour `colour` in display memory, relative to the origin.
    static Points drawn(uint8_t colour) {
        Points p;
        const auto& m = vbe_sim::memory();
        for (size_t o = 0; o < 640u * 480u; ++o)
            if (m[o] == colour) p.insert({(int)(o % 640) - ORIGIN, (int)(o / 640) - ORIGIN});
        return p;
    }
};

TEST_F(GfxTest, LinesPlotTheExpectedPoints) {
    struct Case {
        int x1, y1, x2, y2;
        Points points;
    } cases[] = {
        // x-major, gentle rise, in both directions
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        // x-major, falling: the other two octants
        {0, 2, 5, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}},
        {5, 0, 0, 2, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}},
        // y-major, both slopes and both directions
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {2, 5, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {2, 0, 0, 5, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}}},
        {0, 5, 2, 0, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}, {0, 5}}},
        // 45 degrees, rising and falling
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        // a single point; straight lines
        {4, 4, 4, 4, {{4, 4}}},
        {3, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        // the decision value starts at 0 and returns to 0: diagonal steps
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
    };
    surface();
    for (auto& c : cases) {
        vbe_sim::fill_memory(0);
        gfx_line((int16_t)(ORIGIN + c.x1), (int16_t)(ORIGIN + c.y1), (int16_t)(ORIGIN + c.x2),
                 (int16_t)(ORIGIN + c.y2), INK);
        EXPECT_EQ(drawn(INK), c.points) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST_F(GfxTest, WindowMovesOnlyWhenAPixelIsInAnotherBank) {
    // (255,102) is the last byte of bank 0; (256,102) the first of bank 1.
    struct Case { uint16_t granularity; std::vector<uint16_t> positions; } cases[] = {
        {64, {0, 1, 0}},
        {4, {0, 16, 0}},
    };
    for (auto& c : cases) {
        surface(8, c.granularity);
        size_t before = calls_of(VBE_FN_WINDOW).size();
        gfx_put_pixel(0, 0, 1);
        gfx_put_pixel(255, 102, 2);
        gfx_put_pixel(256, 102, 3);
        gfx_put_pixel(300, 200, 4);
        gfx_put_pixel(1, 0, 5);
        auto moves = calls_of(VBE_FN_WINDOW);
        std::vector<uint16_t> positions;
        for (size_t i = before; i < moves.size(); ++i) positions.push_back(moves[i].dx);
        EXPECT_EQ(positions, c.positions) << c.granularity;
        const auto& m = vbe_sim::memory();
        EXPECT_EQ(m[0], 1);
        EXPECT_EQ(m[65535], 2);
        EXPECT_EQ(m[65536], 3);
        EXPECT_EQ(m[200 * 640 + 300], 4);
        EXPECT_EQ(m[1], 5);
    }
}

TEST_F(GfxTest, WholePatternMovesTheWindowOnlyAtBankChanges) {
    std::vector<uint8_t> pictures[2];
    const uint16_t granularities[2] = {64, 4};
    for (int g = 0; g < 2; ++g) {
        surface(8, granularities[g]);
        size_t before = calls_of(VBE_FN_WINDOW).size();
        gfx_test_pattern();
        auto moves = calls_of(VBE_FN_WINDOW);
        // The pattern's pixel sequence for 640 x 480 at 640 bytes a line
        // changes bank this often.
        EXPECT_EQ(moves.size() - before, 1131u);
        for (size_t i = before + 1; i < moves.size(); ++i)
            ASSERT_NE(moves[i].dx, moves[i - 1].dx) << "the window was set where it already was";
        pictures[g] = vbe_sim::memory();
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "4 KB granularity drew another picture than 64 KB";
}

TEST_F(GfxTest, ClearingReachesEveryBank) {
    struct Case { uint16_t memory, granularity; } cases[] = {{32, 64}, {8, 16}};
    for (auto& c : cases) {
        only_mode_101h(c.memory, c.granularity);
        adapter.mode_set_clears = false;  // a BIOS that leaves memory as it was
        start();
        vbe_total_kb = (int32_t)c.memory * 64;
        vbe_sim::fill_memory(0xEE);
        vbe_set_mode_clear(0x101);
        const auto& m = vbe_sim::memory();
        EXPECT_EQ(std::count(m.begin(), m.end(), 0), (long)m.size()) << c.memory;
        auto moves = calls_of(VBE_FN_WINDOW);
        ASSERT_EQ(moves.size(), c.memory);
        for (uint16_t b = 0; b < c.memory; ++b) EXPECT_EQ(moves[b].dx, b * (64 / c.granularity));
        EXPECT_EQ(vbe_bank_step, 64 / c.granularity);
    }
}

TEST_F(GfxTest, FrameCoversTheEndsOfTheFans) {
    surface();
    gfx_test_pattern();
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(pixel(x, 0), 15) << x;
        ASSERT_EQ(pixel(x, 479), 15) << x;
    }
    for (int y = 0; y < 480; ++y) {
        ASSERT_EQ(pixel(0, y), 15) << y;
        ASSERT_EQ(pixel(639, y), 15) << y;
    }
    // Inside the frame the fans show their own colours: the line to (320, 0)
    // in colour 320 mod 255, the one to (0, 240) in colour 242.
    EXPECT_EQ(pixel(320, 1), 65);
    EXPECT_EQ(pixel(1, 240), 242);
}

TEST_F(GfxTest, TextIsTransparentAndUsesUnsignedCharacterCodes) {
    for (int r = 0; r < 16; ++r) {
        font['A' * 16 + r] = 0xF0;   // the left half
        font[0xC8 * 16 + r] = 0x0F;  // the right half
    }
    surface();
    vbe_sim::fill_memory(7);
    gfx_text(8, 8, "A\xC8");
    for (int y = 6; y < 26; ++y)
        for (int x = 6; x < 26; ++x) {
            bool inside = y >= 8 && y < 24;
            bool set = inside && ((x >= 8 && x < 12) || (x >= 20 && x < 24));
            ASSERT_EQ(pixel(x, y), set ? 15 : 7) << x << "," << y;
        }
}

TEST_F(GfxTest, GranularityThatCannotReachEveryBankIsRefused) {
    for (uint16_t granularity : {0, 48, 128}) {
        only_mode_101h(8, granularity);
        start();
        vbe_total_kb = 512;
        EXPECT_EQ(run([] { vbe_set_mode_clear(0x101); }), 1) << granularity;
        EXPECT_EQ(out(), "Window granularity of " + std::to_string(granularity) + " KB not supported\n");
        EXPECT_EQ(vbe_sim::count_calls(VBE_FN_SET_MODE), 0u);
    }
}
