// A simulated PC with the text screen set up as the launcher leaves it
// (white on blue), for the modal boxes and the screens built of them.
#pragma once
#include <string>
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/screen.h"
#include "tests/support/sim_test.h"

constexpr uint8_t BLUE = 0x1F;    // white on blue, the work area
constexpr uint8_t GREY = 0x70;    // black on light grey, boxes and fields
constexpr uint8_t SHADOW = 0x00;  // black on black
constexpr uint8_t RED = 0x4F;     // white on red, the error box
constexpr uint8_t RULE = 205;
constexpr uint8_t LEFT_MARK = 16, RIGHT_MARK = 17;

class WidgetTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        start_screen();
    }
    // A fresh machine with a columns x rows screen, painted white on blue.
    void start_screen(uint8_t columns = 80, uint8_t rows = 25) {
        machine.columns = columns;
        machine.rows = rows;
        boot();
        ASSERT_EQ(1, scr_init(1, SCR_NO_MODE, SCR_NO_FONT));
        scr_set_look(LOOK_WORK);
        scr_clear();
    }
    // Every cell of the rectangle has this attribute.
    static ::testing::AssertionResult area_is(const ScreenShot& s, int c0, int r0, int c1, int r1, uint8_t attr) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (s.attr(c, r) != attr)
                    return ::testing::AssertionFailure() << "cell " << c << "," << r << " has attribute "
                                                         << std::hex << (int)s.attr(c, r);
        return ::testing::AssertionSuccess();
    }
    // A box as box_draw paints it over the work area, w x h cells from x, y:
    // the box in `attr` (only its outer rows and columns when `inside` is
    // CHECK_FRAME_ONLY, the caller checks the rest), its shadow one cell to
    // the right and one row down, and the cells around both, the two corners
    // the shadow leaves out included, still the work area's. Cells off the
    // screen are passed over.
    enum BoxInside { CHECK_INSIDE, CHECK_FRAME_ONLY };
    static ::testing::AssertionResult box_is(const ScreenShot& s, int x, int y, int w, int h, uint8_t attr,
                                             BoxInside inside = CHECK_INSIDE) {
        for (int r = y - 1; r <= y + h + 1; ++r)
            for (int c = x - 1; c <= x + w + 1; ++c) {
                if (c < 0 || r < 0 || c >= s.columns || r >= s.rows) continue;
                bool in_box = c >= x && c < x + w && r >= y && r < y + h;
                bool in_frame = in_box && (c == x || c == x + w - 1 || r == y || r == y + h - 1);
                bool in_shadow = !in_box && c > x && c <= x + w && r > y && r <= y + h;
                if (in_box && !in_frame && inside == CHECK_FRAME_ONLY) continue;
                uint8_t expected = in_box ? attr : in_shadow ? SHADOW : BLUE;
                if (s.attr(c, r) != expected)
                    return ::testing::AssertionFailure() << "cell " << c << "," << r << " has attribute " << std::hex
                                                         << (int)s.attr(c, r) << ", not " << (int)expected;
            }
        return ::testing::AssertionSuccess();
    }
    // The cells of a row from c0 to c1 hold `ch`.
    static bool run_of(const ScreenShot& s, int r, int c0, int c1, uint8_t ch) {
        for (int c = c0; c <= c1; ++c)
            if (s.ch(c, r) != ch) return false;
        return true;
    }
    // A key typed before the box appeared: queued now, before the call.
    static void typed_ahead(int16_t key) { sim::key_push_code(key); }
};

