// The help loader over the DOS build's heap and the simulated DOS memory:
// the largest topic table the format allows loads, and help_free gives DOS
// back every paragraph it took.
#include <string>
#include "console/screen.h"
#include "help/help.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "tests/support/help_documents.h"
#include "tests/support/sim_test.h"

namespace {

class HelpOverDosHeapTest : public SimTest {};

TEST_F(HelpOverDosHeapTest, SixtyFourTitlesOf510BytesLoadAndGoBackToDos) {
    ASSERT_EQ(1, scr_init(1, SCR_NO_MODE, SCR_NO_FONT));
    write_file("t.hlp", long_titles_document());
    uint16_t free_before = dos_largest_free();
    ASSERT_EQ(1, help_load("t.hlp"));
    EXPECT_TRUE(screens.empty()) << "no error box";
    ASSERT_EQ(LONG_TITLE_TOPICS, help_topic_count);
    // A marker line of 511 bytes ends there, so its CR LF gives an empty text
    // line; nothing after the 64th marker is loaded.
    EXPECT_EQ(2 * (LONG_TITLE_TOPICS - 1), help_line_count);
    char text[HELP_LINE_SIZE];
    for (int16_t t = 0; t < help_topic_count; ++t) {
        help_topic_title(t, text);
        ASSERT_EQ(long_title(t), text) << t;
        EXPECT_EQ(2 * t, help_topics[t].line);
        if (t == help_topic_count - 1) break;
        help_line_text((int16_t)(2 * t), text);
        EXPECT_STREQ("", text);
        help_line_text((int16_t)(2 * t + 1), text);
        EXPECT_EQ("text of topic " + std::to_string(t), text);
    }
    help_free();
    EXPECT_EQ(0u, sim::dos_allocated_paragraphs());
    EXPECT_EQ(free_before, dos_largest_free());
}

}  // namespace
