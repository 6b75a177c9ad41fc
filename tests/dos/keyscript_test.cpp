// The key script parser: the BIOS words keys produce, timing, and errors.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "tools/script/keyscript.h"

namespace {

// Checks keyscript_parse by comparing the keys it yields, or the fault it reports, with tables of
// expected values. Tests of valid scripts go through parse, which copies the filled part of a
// 64-key array into a vector and returns an empty one when the result is negative; words reduces
// that to the BIOS key words. The fault and capacity tests call the parser directly, because they
// need its return value, its error record or a smaller array.
std::vector<ScriptKey> parse(const std::string& text, ScriptError* error = nullptr) {
    ScriptKey keys[64];
    ScriptError e{};
    int32_t n = keyscript_parse(text.data(), (uint32_t)text.size(), keys, 64, &e);
    if (error) *error = e;
    if (n < 0) return {};
    return std::vector<ScriptKey>(keys, keys + n);
}

std::vector<uint16_t> words(const std::string& text) {
    std::vector<uint16_t> w;
    for (auto& k : parse(text)) w.push_back(k.bios_key);
    return w;
}

}  // namespace

// Each word has the scan code in the high byte and the character in the low byte: ENTER is 1Ch and
// 0Dh, and keys without a character, such as F1, have 0 there. Names match in either case. A #
// starts a comment outside quotes but is an ordinary key inside them, and quoted text may touch a
// key name without a space.
TEST(KeyScript, KeysGiveTheWordsAKeyboardProduces) {
    struct Case {
        const char* script;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"ENTER ESC TAB BKSP SPACE", {0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x3920}},
        {"up Down LEFT right HOME END PGUP PGDN DEL INS", {0x4800, 0x5000, 0x4B00, 0x4D00, 0x4700, 0x4F00,
                                                          0x4900, 0x5100, 0x5300, 0x5200}},
        {"F1 F2 F9 F10 SHIFT-TAB CTRL-BREAK", {0x3B00, 0x3C00, 0x4300, 0x4400, 0x0F00, 0x0000}},
        {"ALT-X alt-a ALT-1 ALT-0", {0x2D00, 0x1E00, 0x7800, 0x8100}},
        {"CTRL-C ctrl-z", {0x2E03, 0x2C1A}},
        {"0x1C0D 0xffff", {0x1C0D, 0xFFFF}},
        {"\"aZ5 !\"", {0x1E61, 0x2C5A, 0x0635, 0x3920, 0x0221}},
        {"\"~`{}|\\\\\\\"\"", {0x297E, 0x2960, 0x1A7B, 0x1B7D, 0x2B7C, 0x2B5C, 0x2822}},
        {"ENTER # ESC is a comment\n\"#\" TAB", {0x1C0D, 0x0423, 0x0F09}},
        {"\"a\"ENTER\"b\"", {0x1E61, 0x1C0D, 0x3062}},
        {"", {}},
    };
    for (auto& c : cases) EXPECT_EQ(words(c.script), c.expected) << c.script;
}

TEST(KeyScript, WaitMakesOnlyTheNextKeyTimed) {
    // Consecutive waits add up, so 2 and 3 give b 5 ticks, and c, from the same text, is untimed.
    // WAIT 0 still sets the flag, which keeps it distinct from no wait at all.
    auto keys = parse("\"a\" WAIT 18 ENTER WAIT 2 WAIT 3 \"bc\" WAIT 0 ESC");
    // Stops the test on a wrong count, since the loop below indexes the expected array by key
    // position.
    ASSERT_EQ(keys.size(), 5u);
    struct Expect {
        uint16_t flags, ticks;
    } expected[] = {{0, 0}, {SCRIPT_KEY_TIMED, 18}, {SCRIPT_KEY_TIMED, 5}, {0, 0}, {SCRIPT_KEY_TIMED, 0}};
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].flags, expected[i].flags) << i;
        EXPECT_EQ(keys[i].wait_ticks, expected[i].ticks) << i;
    }
}

TEST(KeyScript, AheadMarksOnlyTheNextKeyTypedWithThePrevious) {
    auto keys = parse("ENTER AHEAD DOWN AHEAD \"xy\" ESC");
    ASSERT_EQ(keys.size(), 5u);
    // The second AHEAD marks x alone; y, though in the same quoted text, has no flag.
    const uint16_t expected[] = {0, SCRIPT_KEY_AHEAD, SCRIPT_KEY_AHEAD, 0, 0};
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].flags, expected[i]) << i;
}

TEST(KeyScript, KeysRememberTheirLine) {
    auto keys = parse("ENTER\n\n  ESC \"x\"\n");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].line, 1);
    EXPECT_EQ(keys[1].line, 3);
    EXPECT_EQ(keys[2].line, 3);
}

// Lines and columns count from 1, and the column is where the faulty item begins: BOGUS starts at
// 7, and unterminated text is placed at its opening quote. A bad escape points at its backslash.
// WAIT with nothing after it reports column 5, one past the end of the script.
TEST(KeyScript, FaultsAreReportedWithTheirPlace) {
    struct Case {
        const char* script;
        uint16_t line, column;
        const char* message;
    } cases[] = {
        {"ENTER BOGUS", 1, 7, "unknown key name"},
        {"ENTER\n  \"abc", 2, 3, "unterminated text"},
        {"\"a\\nb\"", 1, 3, "only \\\" and \\\\ may follow a backslash"},
        {"\"\xe9\"", 1, 2, "not a printable character"},
        {"WAIT", 1, 5, "WAIT needs a number of ticks"},
        {"WAIT x ESC", 1, 6, "WAIT needs a number of ticks"},
        {"WAIT 12x ESC", 1, 6, "WAIT needs a number of ticks"},
        {"WAIT 70000 ESC", 1, 6, "wait too long"},
        {"ALT-% ESC", 1, 1, "unknown key name"},
        {"CTRL-1", 1, 1, "unknown key name"},
        {"0x12", 1, 1, "unknown key name"},
        {"0x12G4", 1, 1, "unknown key name"},
        {"AHEAD ENTER", 1, 1, "AHEAD needs a key before it"},
    };
    for (auto& c : cases) {
        ScriptError e{};
        ScriptKey keys[8];
        // Failure is -1 rather than a count of the keys parsed before the fault.
        EXPECT_EQ(keyscript_parse(c.script, (uint32_t)strlen(c.script), keys, 8, &e), -1) << c.script;
        EXPECT_EQ(e.line, c.line) << c.script;
        EXPECT_EQ(e.column, c.column) << c.script;
        EXPECT_STREQ(e.message, c.message) << c.script;
    }
}

TEST(KeyScript, StopsAtCapacity) {
    ScriptKey keys[3];
    ScriptError e{};
    // Exactly filling the array is a success; the capacity fault needs one key more. In the next
    // script that key is d, which stands at column 5 because the opening quote takes column 1.
    EXPECT_EQ(keyscript_parse("\"abc\"", 5, keys, 3, &e), 3);
    EXPECT_EQ(keyscript_parse("\"abcd\"", 6, keys, 3, &e), -1);
    EXPECT_STREQ(e.message, "too many keys");
    EXPECT_EQ(e.column, 5);
}
