// Keys typed before a box or screen appeared are discarded (keys_drain):
// each widget below would do otherwise were it to read them.
#include <string.h>
#include <vector>
#include "settings/settings.h"
#include "tests/vsmodem/widget_fixture.h"
#include "widgets/error_box.h"
#include "widgets/phone_directory.h"
#include "widgets/pick_list.h"

namespace {

struct TypedAheadCase {
    const char* what;
    std::vector<int16_t> before;  // typed before the widget appeared
    int16_t own;                  // the key typed at the widget's first wait
    // Shows the widget; what it did, seen in its result or its first screen.
    int (*run)(const std::vector<ScreenShot>& screens);
    int expected;
};
void PrintTo(const TypedAheadCase& c, std::ostream* os) { *os << c.what; }

// The directory entry whose name has the markers on the first screen (80 x 25), or -1.
int marked_name(const std::vector<ScreenShot>& screens) {
    for (int i = 0; !screens.empty() && i < 8; ++i)
        if (screens[0].ch(14, 5 + 2 * i) == LEFT_MARK) return i;
    return -1;
}

int error_box_key(const std::vector<ScreenShot>&) { return error_box("Failed", nullptr); }

const TypedAheadCase CASES[] = {
    // Any key of its own closes the error box, and is the key it returns.
    {"ErrorBoxEnter", {KEY_ENTER, 'q'}, KEY_ENTER, error_box_key, KEY_ENTER},
    {"ErrorBoxEsc", {KEY_ENTER, 'q'}, KEY_ESC, error_box_key, KEY_ESC},
    {"ErrorBoxLetter", {KEY_ENTER, 'q'}, 'x', error_box_key, 'x'},
    {"ErrorBoxF10", {KEY_ENTER, 'q'}, KEY_F10, error_box_key, KEY_F10},
    {"ErrorBoxDown", {KEY_ENTER, 'q'}, KEY_DOWN, error_box_key, KEY_DOWN},
    {"PickList", {KEY_DOWN, KEY_ENTER}, KEY_ENTER,
     [](const std::vector<ScreenShot>&) { return (int)pick_list("", timeout_choices, "60", PICK_NO_CANCEL_KEY); }, 2},
    {"PhoneDirectory", {KEY_DOWN, KEY_ESC}, KEY_F10,
     [](const std::vector<ScreenShot>& screens) {
         settings_defaults();
         char value[PHONE_VALUE_CAPACITY + 1] = {};
         phone_directory(" Telephone Number ", value, 40);
         return marked_name(screens);
     },
     0},
};

class TypedAheadTest : public WidgetTest, public ::testing::WithParamInterface<TypedAheadCase> {};

TEST_P(TypedAheadTest, KeysTypedBeforeTheWidgetAreDiscarded) {
    const TypedAheadCase& c = GetParam();
    for (int16_t key : c.before) typed_ahead(key);
    keys({c.own});
    EXPECT_EQ(c.expected, c.run(screens));
    EXPECT_EQ(1u, screens.size()) << "the widget waited for a key of its own";
    EXPECT_EQ(0, sim::bell_count);
}

INSTANTIATE_TEST_SUITE_P(Widgets, TypedAheadTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TypedAheadCase>& info) { return info.param.what; });

}  // namespace
