// The error box on the simulated screen.
#include <string.h>
#include <string>
#include "tests/vsmodem/widget_fixture.h"
#include "widgets/error_box.h"

namespace {

// Checks the text, colours and placement of error_box by queueing an Enter and reading the picture
// taken while the box waits for it. The Enter must be queued before error_box is called, since the
// call returns only once the box is closed. Loops call start_screen per case, so screens[0]
// belongs to the current case.
class ErrorBoxTest : public WidgetTest {};

TEST_F(ErrorBoxTest, GeometryOn80x25) {
    keys({KEY_ENTER});
    error_box("Failed sending command to modem", nullptr);
    ASSERT_EQ(1u, screens.size());
    const ScreenShot& s = screens[0];
    // The 74 columns run from 3 to 76. The 7-character title takes columns 37 to 43, which leaves
    // the rule 3 to 36 and 44 to 76.
    EXPECT_TRUE(box_is(s, 3, 10, 74, 5, RED));
    EXPECT_EQ(" ERROR ", s.row(10).substr(37, 7));
    EXPECT_TRUE(run_of(s, 10, 3, 36, RULE));
    EXPECT_TRUE(run_of(s, 10, 44, 76, RULE));
    EXPECT_EQ(" press enter to continue ", s.row(14).substr(28, 25));
    EXPECT_TRUE(run_of(s, 14, 3, 27, RULE));
    EXPECT_TRUE(run_of(s, 14, 53, 76, RULE));
    EXPECT_EQ(0, s.cursor_column);
    // Row 25 is one below the last row, 24, so the cursor is out of sight.
    EXPECT_EQ(25, s.cursor_row);
}

TEST_F(ErrorBoxTest, MessageAndDetailAreComposedOnTheMiddleRow) {
    const std::string message = "Failed sending command to modem";
    struct Case { const char* detail; std::string shown; };
    const Case cases[] = {
        {nullptr, message},
        {"", message},
        {"COM5", message + ":  COM5"},
    };
    for (const Case& c : cases) {
        start_screen();
        keys({KEY_ENTER});
        error_box(message.c_str(), c.detail);
        const ScreenShot& s = screens[0];
        // The 31-character message starts at 40 - 15 = 25; with ":  COM5" it is 38 long and starts
        // at 21.
        int start = 40 - (int)c.shown.size() / 2;
        EXPECT_EQ(c.shown, s.row(12).substr(start, c.shown.size()));
        EXPECT_EQ(' ', s.ch(start - 1, 12));
        EXPECT_EQ(' ', s.ch(start + (int)c.shown.size(), 12));
    }
}

TEST_F(ErrorBoxTest, LongLinesStayInsideTheBox) {
    std::string detail(600, 'd');
    keys({KEY_ENTER});
    error_box("Failed", detail.c_str());
    const ScreenShot& s = screens[0];
    // The 9 characters of "Failed:  " and 63 of the detail fill the 72 columns inside the frame;
    // the rest is cut.
    EXPECT_EQ(std::string("Failed:  ") + std::string(63, 'd'), s.row(12).substr(4, 72));
    EXPECT_EQ(' ', s.ch(3, 12));
    EXPECT_EQ(' ', s.ch(76, 12));
}

TEST_F(ErrorBoxTest, NarrowScreensGetABoxAcrossTheWholeWidth) {
    struct Case { uint8_t columns, rows; };
    const Case cases[] = {{60, 10}, {66, 12}, {74, 25}, {75, 25}};
    for (const Case& c : cases) {
        start_screen(c.columns, c.rows);
        keys({KEY_ENTER});
        error_box("Failed sending command to modem", "a detail too long for a narrow box to show whole");
        const ScreenShot& s = screens[0];
        int top = c.rows / 2 - 2;
        // At 75 columns 37 - 37 gives x = 0, the narrowest centred box; at 60 it starts at 0 and
        // is 59 wide, leaving the last column out.
        int x = c.columns >= 75 ? c.columns / 2 - 37 : 0;
        int w = c.columns >= 75 ? 74 : c.columns - 1;
        EXPECT_TRUE(box_is(s, x, top, w, 5, RED)) << (int)c.columns;
        EXPECT_EQ(' ', s.ch(x, top + 2)) << "the frame's column stays blank";
        EXPECT_EQ(' ', s.ch(x + w - 1, top + 2));
        EXPECT_EQ("Failed sending", s.row(top + 2).substr(x + 1, 14));
        EXPECT_NE(std::string::npos, s.row(top).find(" ERROR "));
        EXPECT_NE(std::string::npos, s.row(top + 4).find(" press enter to continue "));
    }
}

}  // namespace
