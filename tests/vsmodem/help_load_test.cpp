// The help file loader: text-mode reading, cutting lines, tabs, topic
// markers, the table limits, and the release of everything it stored.
#include <string>
#include "tests/vsmodem/help_fixture.h"

namespace {

using Topics = std::vector<std::pair<std::string, int>>;
using Lines = std::vector<std::string>;

// Writes small help files byte by byte, loads them and compares the stored lines and topics with
// what is expected. A successful load shows nothing, while a failed one opens a box that waits for
// Enter, so the failure tests queue keys first. help_free comes between loads in a loop, and the
// allocation checks are made after it. One test goes below help_load and reads single lines
// through help_open, help_read_line and help_close.
class HelpLoadTest : public HelpTest {};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// Files the simulated DOS holds open are host descriptors.
size_t open_descriptors() {
    size_t n = 0;
    // Listing the directory opens a descriptor of its own, which is counted too, so only the
    // difference between two calls means anything.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
    return n;
}

TEST_F(HelpLoadTest, BytesToLinesAndTopics) {
    struct Case {
        const char* what;
        std::string bytes;
        Lines lines;
        // The number is the index of the first text line after the title, and title lines are not
        // counted: "Keys" in the example document gets 4 because four text lines precede it.
        Topics topics;
    };
    const std::string S511 = repeat('a', 511);
    // Literals such as "\x0E" "A" are split because a hex escape would take the A as another
    // digit. Strings holding a NUL give their length, or they would end there. Tab stops count
    // stored bytes: "A\bA" is 3 bytes, so 5 blanks follow. After 508 bytes the stop at 512 is out
    // of reach, so 3 blanks fill the line to 511 and the rest starts a new one.
    const Case cases[] = {
        {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}, {}},
        {"LF ends a line", "one\ntwo\n", {"one", "two"}, {}},
        {"last line without LF", "one\ntwo", {"one", "two"}, {}},
        {"empty lines are text lines", "\n\r\n\n", {"", "", ""}, {}},
        {"lone CR stays", "ab\rcd\n__\r\r\n", {"ab\rcd", "__\r"}, {}},
        {"CR at the end of the file stays", "ab\r", {"ab\r"}, {}},
        {"Ctrl-Z ends the file", "one\ntw\x1Ao\nthree\n", {"one", "tw"}, {}},
        {"CR before Ctrl-Z stays", "a\r\x1A\n", {"a\r"}, {}},
        {"NUL cuts the line", std::string("ab\0cd\nef\n", 9), {"ab", "ef"}, {}},
        {"tab at 0", "\tx\n", {"        x"}, {}},
        {"tab at 8 gives one blank and reaches 16", "12345678\tx\n", {"12345678        x"}, {}},
        {"tab counts overstrike bytes", "A\bA\tx\n", {"A\bA     x"}, {}},
        {"tab stops at 511", repeat('a', 508) + "\tb\n", {repeat('a', 508) + "   ", "b"}, {}},
        {"511 bytes and LF give an empty line", S511 + "\n", {S511, ""}, {}},
        {"600 bytes are cut at 511", repeat('b', 600) + "\n", {repeat('b', 511), repeat('b', 89)}, {}},
        {"text before the mark is lost", "junk\x0ETitle\ntext\n", {"text"}, {{"Title", 0}}},
        {"empty title", "\x0E\nx\n", {"x"}, {{"", 0}}},
        {"later marks belong to the title", "\x0E" "A\x0E" "B\n", {}, {{"A\x0E" "B", 0}}},
        {"a mark after NUL is text", std::string("a\0\x0E" "b\n", 5), {"a"}, {}},
        {"two marks in a row", "\x0E" "A\n\x0E" "B\nx\n", {"x"}, {{"A", 0}, {"B", 0}}},
        {"mark as the last line", "x\n\x0E" "End", {"x"}, {{"End", 1}}},
        {"the example document",
         "\x0EIntroduction\nRead this first\n\tIndented\nA\bA\n_\bB\n\x0EKeys\n\n",
         {"Read this first", "        Indented", "A\bA", "_\bB", ""},
         {{"Introduction", 0}, {"Keys", 4}}},
        // The CR is the reader's 512th byte and its LF the first of the next read.
        {"CR LF split across reads", repeat('x', 300) + "\n" + repeat('y', 210) + "\r\nz\n",
         {repeat('x', 300), repeat('y', 210), "z"}, {}},
        {"empty file", "", {}, {}},
    };
    for (const Case& c : cases) {
        write_file("t.hlp", c.bytes);
        EXPECT_EQ(1, help_load("t.hlp")) << c.what;
        EXPECT_EQ(c.lines, lines()) << c.what;
        EXPECT_EQ(c.topics, topics()) << c.what;
        // Has to come before the check, which expects both the heap and the counts to be empty
        // again.
        help_free();
        EXPECT_TRUE(nothing_allocated()) << c.what;
    }
    EXPECT_TRUE(screens.empty()) << "no box on success";
}

TEST_F(HelpLoadTest, ReadLineReportsTheEndAndKeepsToTheBuffer) {
    write_file("t.hlp", "abcdefghij\n\n");
    HelpFile f;
    ASSERT_EQ(1, help_open(f, "t.hlp"));
    char buffer[8];
    // The fill makes a write beyond the size passed in visible.
    memset(buffer, 'X', sizeof buffer);
    // The size of 6 includes the closing NUL, so 5 characters are returned and the next call goes
    // on with "fghij".
    EXPECT_EQ(1, help_read_line(f, buffer, 6));
    EXPECT_STREQ("abcde", buffer);
    EXPECT_EQ('X', buffer[6]);
    EXPECT_EQ(1, help_read_line(f, buffer, 6));
    EXPECT_STREQ("fghij", buffer);
    EXPECT_EQ(1, help_read_line(f, buffer, 6));  // the LF after the cut
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(1, help_read_line(f, buffer, 6));
    EXPECT_STREQ("", buffer);
    // An empty line and the end of the file both leave an empty buffer; only the result, 1 or 0,
    // tells them apart.
    EXPECT_EQ(0, help_read_line(f, buffer, 6));
    EXPECT_STREQ("", buffer);
    help_close(f);
}

TEST_F(HelpLoadTest, SixtyFourthTopicEndsTheLoad) {
    std::string bytes;
    for (int t = 0; t < 70; ++t) bytes += "\x0ETopic " + std::to_string(t) + "\nline " + std::to_string(t) + "\n";
    write_file("t.hlp", bytes);
    ASSERT_EQ(1, help_load("t.hlp"));
    ASSERT_EQ(64, help_topic_count);
    EXPECT_EQ(63, help_line_count);
    EXPECT_EQ("Topic 63", topics()[63].first);
    // The last topic points one past the last stored line, so a topic's line number is not
    // necessarily a valid index.
    EXPECT_EQ(help_line_count, topics()[63].second);
    EXPECT_EQ("line 62", lines().back());
}

TEST_F(HelpLoadTest, LinesBeyond8192AreIgnored) {
    std::string bytes;
    for (int k = 0; k < 8200; ++k) bytes += std::to_string(k) + "\n";
    bytes += "\x0ELate topic\nlate\n";
    write_file("t.hlp", bytes);
    ASSERT_EQ(1, help_load("t.hlp"));
    EXPECT_EQ(HELP_MAX_LINES, help_line_count);
    // The topic comes after the 8200 lines, beyond the full table, so its title is dropped as well
    // and the load still succeeds.
    EXPECT_EQ(0, help_topic_count);
    EXPECT_EQ("8191", lines().back());
}

TEST_F(HelpLoadTest, MissingFileShowsTheNameInTheBox) {
    keys({'x', KEY_ESC, KEY_ENTER});
    EXPECT_EQ(0, help_load("absent.hlp"));
    // One picture per key: 'x' and Esc leave the box open without a beep, and Enter closes it.
    ASSERT_EQ(3u, screens.size()) << "only Enter closes the box";
    EXPECT_NE(std::string::npos, screens[0].row(12).find("Failed opening file:  absent.hlp"));
    EXPECT_EQ(0, sim::bell_count);
    EXPECT_TRUE(nothing_allocated());
}

// Every allocation of a load failing in turn: the box, a result of 0, and
// nothing left once help_free has run.
TEST_F(HelpLoadTest, OutOfMemoryAtEveryAllocation) {
    write_file("t.hlp", "\x0E" "A\none\ntwo\n\x0E" "B\nthree\n");
    const int allocations = 1 + 2 + 3;  // line table, titles, lines
    const size_t open_descriptors_before = open_descriptors();
    // With ok at 0 the line table itself fails; with 5 everything but the last line, "three", has
    // been stored.
    for (long ok = 0; ok < allocations; ++ok) {
        // No new screen is started in this loop, so the pictures of the previous round are dropped
        // by hand.
        screens.clear();
        keys({KEY_ENTER});
        sim_heap::allocations_left = ok;
        EXPECT_EQ(0, help_load("t.hlp")) << ok;
        ASSERT_EQ(1u, screens.size()) << ok;
        EXPECT_NE(std::string::npos, screens[0].row(12).find("Out of memory")) << ok;
        help_free();
        EXPECT_TRUE(nothing_allocated()) << ok;
    }
    EXPECT_EQ(open_descriptors_before, open_descriptors()) << "the file is closed on every path";
}

}  // namespace
