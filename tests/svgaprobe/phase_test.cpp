// The graphics phase as a whole: state saved and restored, the scroll and
// pan sequences with their waits, the paths for small memory and missing
// display start, and the failures.
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"
#include "tests/svgaprobe/probe_fixture.h"

namespace {

// One display start: x is the CX and y the DX of a set call. The equality operator lets whole
// vectors of starts be compared in one EXPECT_EQ.
struct Start {
    uint16_t x, y;
    bool operator==(const Start& o) const { return x == o.x && y == o.y; }
};
// Lets gtest print a differing start as (x,y) instead of raw bytes.
std::ostream& operator<<(std::ostream& s, const Start& p) { return s << "(" << p.x << "," << p.y << ")"; }

// The display-start calls split at each get: the leading set of the
// support test, then the runs of sets between gets.
struct StartRuns {
    std::vector<std::vector<Start>> runs;  // runs[0]: before the first get
};

// A get is recognised by BL = 1 and is not recorded itself; it only opens the next run. The
// sequence set, get, sets, get, sets therefore gives three runs. Calls of other VBE functions in
// between are skipped and do not split a run.
StartRuns start_runs() {
    StartRuns r;
    // The first run exists before the loop, so back() is valid even when no get was ever made.
    r.runs.emplace_back();
    for (auto& c : vbe_sim::calls()) {
        if ((c.ax & 0xFF) != VBE_FN_DISPLAY_START) continue;
        if ((c.bx & 0xFF) == 0x01) r.runs.emplace_back();
        else r.runs.back().push_back(Start{c.cx, c.dx});
    }
    return r;
}

// Both ends are included and the direction follows from their order: column(0, 2, 0) gives (0,2),
// (0,1), (0,0). Equal ends give one start, so the result is never empty and a caller that expects
// no steps must build an empty vector itself. The counter is a signed int because a downward run
// to 0 ends only when it reaches -1.
std::vector<Start> column(uint16_t x, int from, int to) {
    std::vector<Start> v;
    for (int y = from; from <= to ? y <= to : y >= to; from <= to ? ++y : --y) v.push_back(Start{x, (uint16_t)y});
    return v;
}

// Builds the row as a column at x = 0 and swaps the axes: the running y becomes x. The ends are
// included here too, in either direction.
std::vector<Start> along_row(uint16_t y, int from, int to) {
    std::vector<Start> v;
    for (Start s : column(0, from, to)) v.push_back(Start{s.y, y});
    return v;
}

// Joins legs as they are, without merging equal neighbours. Since each leg includes both its ends,
// a corner shared by two legs stands twice in the sum, and the expected sequences rely on that.
std::vector<Start> operator+(std::vector<Start> a, const std::vector<Start>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A full-block font: every text shows as a white rectangle.
std::vector<uint8_t> block_font() { return std::vector<uint8_t>(256 * 16, 0xFF); }

}  // namespace

class PhaseTest : public ProbeTest {
protected:
    // The result of run(): -1 when probe_run came back, otherwise the status it exited with
    // through DOS.
    int status = 0;
    // Assigned only when probe_run returns. The start value -99 shows that it never did.
    int returned = -99;

    // Boots a fresh machine first, so adapter, font and at_pause must be set before this call;
    // changes to adapter or font made afterwards do not reach the installed machine.
    void run_probe() {
        start();
        status = run([this] { returned = probe_run(); });
    }

    // The text's rectangle is white (block font) in display memory.
    static bool text_shown(int x, int y, const char* text, uint32_t bytes_per_line = 640) {
        // Character cells are 8 x 16 pixels. With the block font only the length of the text
        // matters, not its letters, and with the fixture's all-zero font this check could not
        // succeed.
        int w = 8 * (int)strlen(text);
        for (int dy = 0; dy < 16; ++dy)
            for (int dx = 0; dx < w; ++dx)
                if (vbe_sim::memory()[(size_t)(y + dy) * bytes_per_line + x + dx] != 15) return false;
        return true;
    }
};

// Runs on the default adapter with its 23 modes, and follows the run from the last text pause to
// the return to text mode.
TEST_F(PhaseTest, CompleteRunRestoresStateAndModeAndEndsWithStatus0) {
    run_probe();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(returned, 0);
    std::string text = out();
    const char tail[] =
        "\nPress any key.\n"
        "Saving current video state (1024 size buffer required)\n"
        "Press a key to initialise 640x480 256 color graphics\n"
        "Back in text mode\n";
    // Only the end of the output is compared, because the mode blocks before it depend on the
    // adapter.
    EXPECT_EQ(text.substr(text.size() - strlen(tail)), tail);

    auto states = calls_of(VBE_FN_SAVE_RESTORE);
    // Function 04h is called three times, with DL = 0 to ask for the buffer size, 1 to save and 2
    // to restore. CX = 0Fh selects all four parts of the state, and the same mask must be used
    // each time or the size would not fit the saved data.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].dx & 0xFF, 0x00);
    EXPECT_EQ(states[1].dx & 0xFF, 0x01);
    EXPECT_EQ(states[2].dx & 0xFF, 0x02);
    for (auto& c : states) EXPECT_EQ(c.cx, 0x000F);
    // The restore must read from the segment that the save wrote to.
    EXPECT_EQ(states[1].es, states[2].es);
    EXPECT_EQ(states[1].bx, 0);
    EXPECT_TRUE(vbe_sim::state().restore_matched);
    // DOS counts memory in paragraphs of 16 bytes.
    EXPECT_GE(sim::dos_allocated_paragraphs() * 16, vbe_sim::state().saved_bytes);

    // The mode that function 03h reported is set again, last.
    auto sets = calls_of(VBE_FN_SET_MODE);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].bx, 0x101);
    EXPECT_EQ(sets[1].bx, 0x101);
    EXPECT_EQ(sets[2].bx, 3);
    // No VBE call may follow the final mode set, so the state is restored before it and not after.
    EXPECT_EQ(vbe_sim::calls().back().ax, 0x4F02);
    EXPECT_FALSE(vbe_sim::state().graphics);
    // 40:49h is the BIOS data byte that holds the current video mode.
    EXPECT_EQ(sim::memory[sim::linear(0x40, 0x49)], 3);

    // Pauses: the mode list and 23 modes, the start of graphics, then four
    // in graphics mode.
    ASSERT_EQ(pauses.size(), 1u + 23u + 1u + 4u);
    // The first 1 + 23 + 1 = 25 pauses, indexes 0 to 24, happen in text mode; index 25 is the
    // first in graphics.
    for (size_t i = 0; i < pauses.size(); ++i) EXPECT_EQ(pauses[i].graphics, i >= 25) << i;
}

// The distance is the number of whole lines in memory less the 480 on the page, limited to 0..480.
// For 8 units that is 524288 / 640 = 819 lines, 819 - 480 = 339 steps, with y running from 0 to
// 338 and back.
TEST_F(PhaseTest, VerticalScrollRunsOverTheMemoryBelowThePage) {
    struct Case { uint16_t memory; uint16_t bytes_per_line; int down; } cases[] = {
        {8, 640, 339},   // 512 KB: 819 lines
        {16, 640, 480},  // 1 MB and more: at most 480
        {32, 640, 480},
        {8, 1100, 0},    // 476 lines: nothing below the page
    };
    for (auto& c : cases) {
        only_mode_101h(c.memory);
        // Has to come after only_mode_101h, which replaces the mode list.
        adapter.modes[0].info.BytesPerScanLine = c.bytes_per_line;
        run_probe();
        ASSERT_EQ(status, -1) << out();
        auto runs = start_runs().runs;
        // The runs are the support test, the way down, and the way up together with the pan.
        // Stopping here keeps the indexes below in range.
        ASSERT_GE(runs.size(), 3u);
        EXPECT_EQ(runs[0], (std::vector<Start>{{0, 0}}));  // the support test
        std::vector<Start> down = c.down ? column(0, 0, c.down - 1) : std::vector<Start>{};
        // With nothing below the page the way down is empty, but the way up still sets (0,0) once.
        std::vector<Start> up = column(0, c.down ? c.down - 1 : 0, 0);
        EXPECT_EQ(runs[1], down) << c.memory << " units, " << c.bytes_per_line << " bytes a line";
        ASSERT_GE(runs[2].size(), up.size());  // the pan follows
        EXPECT_EQ(std::vector<Start>(runs[2].begin(), runs[2].begin() + (long)up.size()), up);
    }
}

TEST_F(PhaseTest, EveryScrollAndPanStepWaitsTwoMilliseconds) {
    only_mode_101h(8);
    run_probe();
    ASSERT_EQ(status, -1);
    std::vector<uint64_t> times;
    for (auto& c : vbe_sim::calls())
        if ((c.ax & 0xFF) == VBE_FN_DISPLAY_START && (c.bx & 0xFF) == 0x00) times.push_back(c.time);
    // Guards against an empty check: the scroll alone makes 2 x 339 sets and the pan adds 836
    // more.
    ASSERT_GT(times.size(), 1000u);
    // Between the support test and the first step there is no wait; from
    // then on each step waits before the next (the get calls cost no time).
    for (size_t i = 2; i < times.size(); ++i) {
        // Times are in PIT counts. The simulated clock moves 100 counts per latch, so a wait of
        // 2386 counts ends at 2400 at the earliest; the upper limit leaves room for four more
        // latches.
        uint64_t gap = times[i] - times[i - 1];
        ASSERT_GE(gap, COUNTS_2MS) << i;
        ASSERT_LE(gap, COUNTS_2MS + 4 * TEST_PIT_STEP) << i;
    }
    EXPECT_FALSE(pit_sim::speaker_on());
}

// The legs go right along the top, down the right side, back left along the bottom and up the left
// side. Their lengths are the virtual size less the page: 1024 - 640 = 384 and 512 - 480 = 32, or
// 0 and 819 - 480 = 339 when the line stays at 640.
TEST_F(PhaseTest, PanLegsGoAroundTheVirtualScreen) {
    struct Case { bool line_fixed; int xr, yr; } cases[] = {
        {false, 384, 32},  // 1024 pixels a line, 512 lines in 512 KB
        {true, 0, 339},    // the line stays at 640 pixels: the x legs stay at 0
    };
    for (auto& c : cases) {
        only_mode_101h(8);
        adapter.scan_line_fixed = c.line_fixed;
        run_probe();
        ASSERT_EQ(status, -1);
        auto runs = start_runs().runs;
        // Exactly three runs also means that no get is made during the pan.
        ASSERT_EQ(runs.size(), 3u);
        std::vector<Start> up = column(0, 338, 0);
        // When xr is 0 each x leg still contributes one start, so the equal corners stay in the
        // expected sequence.
        std::vector<Start> pan = along_row(0, 0, c.xr) + column((uint16_t)c.xr, 0, c.yr) +
                                 along_row((uint16_t)c.yr, c.xr, 0) + column(0, c.yr, 0);
        EXPECT_EQ(runs[2], up + pan) << c.xr;
        // The drawing limits are the last pixel of the virtual screen, not of the page: 384 + 639
        // = 1023.
        EXPECT_EQ(gfx_max_x, c.xr + 639);
        EXPECT_EQ(gfx_max_y, c.yr + 479);
    }
}

TEST_F(PhaseTest, VirtualScreenCarriesThePatternAndItsSize) {
    // The picture is drawn with the line that function 06h gives back, not
    // the one asked for: a BIOS may keep its line or round it up.
    struct Case {
        const char* name;
        bool fixed;    // scan_line_fixed
        uint16_t pad;  // scan_line_pad_bytes
        int pixels, bytes, lines;
        const char* report;
    } cases[] = {
        {"line as asked", false, 0, 1024, 1024, 2048, "Virtual buffer now set to 1024 x 2048 pixels"},
        {"line kept at 640", true, 0, 640, 640, 3276, "Virtual buffer now set to 640 x 3276 pixels"},
        {"line rounded up", false, 128, 1024, 1152, 1820, "Virtual buffer now set to 1024 x 1820 pixels"},
    };
    // The adapter has 2 MB, so the line count is 2097152 divided by the bytes per line, rounded
    // down: 2048 for 1024 bytes, 3276 for 640 and 1820 for 1152. In the padded case the 128 extra
    // bytes reduce the lines but do not widen the picture.
    for (auto& c : cases) {
        font = block_font();
        only_mode_101h(32);
        adapter.scan_line_fixed = c.fixed;
        adapter.scan_line_pad_bytes = c.pad;
        // Look at the virtual screen at the pause before the pan.
        std::vector<uint8_t> screen;
        int width = 0, height = 0;
        // The sixth pause is the third in graphics mode, after the mode list, the single mode and
        // the start of graphics. The hook refers to variables of this pass, so it is assigned anew
        // for each case.
        at_pause = [&] {
            if (pauses.size() == 6) screen = vbe_sim::virtual_screen(width, height);
        };
        run_probe();
        ASSERT_EQ(status, -1) << c.name;
        ASSERT_EQ(vbe_sim::state().bytes_per_line, (uint32_t)c.bytes) << c.name;
        ASSERT_EQ(width, c.pixels) << c.name;
        ASSERT_EQ(height, c.lines) << c.name;
        auto calls = calls_of(VBE_FN_SCAN_LINE);
        // The set with BL = 0 asks for 1024 pixels; the get with BL = 1 then reads what the BIOS
        // really chose.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].cx, 1024);
        EXPECT_EQ(calls[0].bx, 0x0000);
        EXPECT_EQ(calls[1].bx, 0x0001);
        // The captured picture is indexed by pixels, so its row step is the width and not the
        // bytes per line.
        int w = c.pixels, last = c.lines - 1;
        for (int x = 0; x < w; ++x) ASSERT_EQ(screen[last * w + x], 15) << c.name << ": bottom frame at " << x;
        for (int y = 0; y < c.lines; ++y) ASSERT_EQ(screen[y * w + w - 1], 15) << c.name << ": right frame at " << y;
        EXPECT_EQ(gfx_max_x, c.pixels - 1) << c.name;
        EXPECT_EQ(gfx_max_y, c.lines - 1) << c.name;
        // The report at (20, 40): a white run as long as its text.
        int n = (int)strlen(c.report);
        // For the first case the text has 44 characters, so the white run covers x = 20 to 371.
        for (int x = 20; x < 20 + n * 8; ++x) ASSERT_EQ(screen[40 * w + x], 15) << c.name << " at " << x;
        EXPECT_NE(screen[40 * w + 20 + n * 8 + 8], 15) << c.name;
    }
}

// 5 units are 320 KB, enough for the 300 KB page but below the limit for scrolling and the virtual
// screen.
TEST_F(PhaseTest, LessThan512KbShowsOnlyThePatternScreen) {
    font = block_font();
    only_mode_101h(5);
    run_probe();
    ASSERT_EQ(status, -1);
    EXPECT_EQ(vbe_sim::count_calls(VBE_FN_DISPLAY_START), 0u);
    EXPECT_EQ(vbe_sim::count_calls(VBE_FN_SCAN_LINE), 0u);
    EXPECT_TRUE(text_shown(20, 60, "Press any key to return to text mode..."));
    EXPECT_FALSE(text_shown(20, 80, "Function 07h - Set/Get Display Start"));
    EXPECT_EQ(pauses.size(), 2u + 1u + 1u);
    EXPECT_EQ(vbe_sim::state().restores, 1);
    EXPECT_EQ(calls_of(VBE_FN_SET_MODE).back().bx, 3);
    EXPECT_EQ(out().substr(out().size() - 18), "Back in text mode\n");
}

// Either the call itself fails (bit 7 of the mask stands for function 07h), or it succeeds but the
// get returns x = 1 after a set of 0. Both must lead to the same message.
TEST_F(PhaseTest, DisplayStartThatDoesNotWorkIsReportedOnTheScreen) {
    struct Case { const char* name; uint16_t failing; uint16_t bias; } cases[] = {
        {"function 07h fails", 1 << 7, 0},
        {"get does not return 0, 0", 0, 1},
    };
    for (auto& c : cases) {
        font = block_font();
        only_mode_101h(8);
        adapter.failing = c.failing;
        adapter.display_start_get_x_bias = c.bias;
        run_probe();
        ASSERT_EQ(status, -1) << c.name;
        EXPECT_TRUE(text_shown(20, 80, "Function 07h - Set/Get Display Start")) << c.name;
        EXPECT_TRUE(text_shown(20, 140, "VBE does not support extended CRT addressing!")) << c.name;
        EXPECT_TRUE(text_shown(20, 160, "Press any key to return to text mode...")) << c.name;
        // At most the one set and one get of the support test; no scrolling is tried.
        EXPECT_LE(vbe_sim::count_calls(VBE_FN_DISPLAY_START), 2u) << c.name;
        EXPECT_EQ(vbe_sim::count_calls(VBE_FN_SCAN_LINE), 0u) << c.name;
        EXPECT_EQ(pauses.size(), 2u + 1u + 2u) << c.name;
        EXPECT_TRUE(vbe_sim::state().restore_matched) << c.name;
        EXPECT_EQ(calls_of(VBE_FN_SET_MODE).back().bx, 3) << c.name;
    }
}

// The BIOS gives the size in blocks of 64 bytes. 1024 blocks are 65536 bytes, which would be 0 in
// 16 bits, so the product has to be formed wider. 2400h blocks are 576 KB and cannot be allocated
// here.
TEST_F(PhaseTest, SaveStateBlockIsNeverSmallerThanAsked) {
    struct Case { uint16_t blocks; const char* line; int status; } cases[] = {
        {16, "Saving current video state (1024 size buffer required)\n", -1},
        {600, "Saving current video state (38400 size buffer required)\n", -1},
        {1024, "Saving current video state (65536 size buffer required)\n", -1},  // past 16 bits
        {0x2400, "Saving current video state (589824 size buffer required)\nOut of memory\n", 1},
        {0xFFFF, "Saving current video state (4194240 size buffer required)\nOut of memory\n", 1},
    };
    for (auto& c : cases) {
        only_mode_101h(5);
        adapter.state_blocks = c.blocks;
        run_probe();
        EXPECT_EQ(status, c.status) << c.blocks;
        EXPECT_NE(out().find(std::string("\nPress any key.\n") + c.line), std::string::npos) << out();
        // Running out of memory must end the program before the first mode set and before anything
        // is saved.
        if (c.status == 1) {
            EXPECT_EQ(vbe_sim::count_calls(VBE_FN_SET_MODE), 0u) << "still in text mode";
            EXPECT_EQ(vbe_sim::state().saves, 0);
        } else {
            EXPECT_GE(sim::dos_allocated_paragraphs() * 16, (uint32_t)c.blocks * 64);
            EXPECT_TRUE(vbe_sim::state().restore_matched) << c.blocks;
        }
    }
}

// The graphics column tells which mode the machine is left in. Function 06h is called only after
// the graphics mode is set, and its failure exits without going back to text mode.
TEST_F(PhaseTest, FailingFunctionEndsTheRunWhereItIs) {
    struct Case { uint8_t function; const char* line; bool graphics; } cases[] = {
        {VBE_FN_SAVE_RESTORE, "Function  4h failed!!\n", false},
        {VBE_FN_CURRENT_MODE, "Function  3h failed!!\n", false},
        {VBE_FN_SET_MODE, "Function  2h failed!!\n", false},
        {VBE_FN_SCAN_LINE, "Function  6h failed!!\n", true},
    };
    for (auto& c : cases) {
        only_mode_101h(8);
        // Bit n of the mask makes function n fail, for example 10h for function 04h.
        adapter.failing = (uint16_t)(1 << c.function);
        run_probe();
        EXPECT_EQ(status, 1) << c.line;
        std::string text = out();
        // The failure line must be the last output, so nothing is printed after it.
        EXPECT_EQ(text.substr(text.size() - strlen(c.line)), c.line);
        EXPECT_EQ(vbe_sim::state().graphics, c.graphics) << c.line;
        EXPECT_EQ(vbe_sim::state().restores, 0) << c.line;
    }
}
