// The shipped vsmodem.hlp: it loads whole, every page fits the screen, and it
// explains the topics and messages a user meets.
#include <string>
#include "tests/vsmodem/help_fixture.h"

namespace {

class HelpShippedTest : public HelpTest {};

// What a line shows once overstrike is applied (the last character written
// into each column; lines of the shipped file never use a lone CR).
std::string shown(const std::string& line) {
    std::string cells;
    size_t c = 0;
    for (char b : line) {
        if (b == '\b') {
            if (c > 0) --c;
            continue;
        }
        if (c == cells.size()) cells += b; else cells[c] = b;
        ++c;
    }
    return cells;
}

TEST_F(HelpShippedTest, LoadsAndFitsTheScreen) {
    ASSERT_EQ(1, help_load(VSMODEM_HLP));
    EXPECT_TRUE(screens.empty());
    EXPECT_GT(help_topic_count, 10);
    EXPECT_LT(help_topic_count, HELP_MAX_TOPICS);
    std::string text;
    for (const std::string& line : lines()) {
        EXPECT_EQ(std::string::npos, line.find('\r')) << line;
        EXPECT_LE(shown(line).size(), 79u) << shown(line);
        text += shown(line) + "\n";
    }
    for (auto& [title, line] : topics()) EXPECT_LE(title.size(), 60u) << title;

    const char* titles[] = {"Getting started", "Telephone number and directory", "Three ways to connect",
                            "Playing over the internet", "Error messages", "The keys of the help viewer"};
    for (const char* t : titles) {
        bool found = false;
        for (auto& [title, line] : topics()) found |= title == t;
        EXPECT_TRUE(found) << t;
    }
    const char* messages[] = {
        "Failed initializing communication channel", "Failed initializing communication parameters",
        "Failed sending initialization command to modem", "Failed sending command to modem",
        "Timed out waiting for modem to connect", "Failed spawning Vector Siege", "Connection aborted by user",
        "Failed opening file", "Out of memory", "127.0.0.1:5000"};
    for (const char* m : messages) EXPECT_NE(std::string::npos, text.find(m)) << m;
}

}  // namespace
