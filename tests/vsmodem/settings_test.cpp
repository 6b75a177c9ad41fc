// The settings table: lookups by id and the defaults.
#include "settings/settings.h"
#include "tests/support/sim_test.h"

namespace {

TEST(Settings, IndexOfIds) {
    struct Case { SettingId id; int16_t index; };
    // Row order does not follow the ids: 108 sits at 6, before 107 at 7, and 106 comes at 9, so an
    // index cannot be computed from an id. Absent ids give -1.
    const Case cases[] = {{9999, 11}, {100, 0}, {108, 6}, {107, 7}, {110, 8}, {106, 9}, {0, -1}, {111, -1}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(c.index, setting_index(c.id)) << c.id;
}

TEST(Settings, DefaultsFillEveryRowAndEmptyTheDirectory) {
    // Dirty one directory entry and one setting first, or the checks below could pass without the
    // reset doing anything.
    strcpy(phone_entries[4].number, "123");
    strcpy(setting_value(SETTING_MODEM_DIAL), "ATDP");
    settings_defaults();
    for (const SettingField* row = settings_table; row->label; ++row) EXPECT_STREQ(row->default_text, row->value);
    EXPECT_STREQ("", setting_value(SETTING_PHONE_NUMBER));
    for (const PhoneEntry& e : phone_entries) {
        EXPECT_STREQ("", e.name);
        EXPECT_STREQ("", e.number);
    }
}

TEST(Settings, EveryChoiceFitsItsRow) {
    struct Case { SettingId id; const char* const* choices; };
    const Case cases[] = {{SETTING_MODEM_TIMEOUT, timeout_choices}, {SETTING_COM_CHANNEL, channel_choices},
                          {SETTING_COM_SPEED, speed_choices}, {SETTING_HWHANDSHAKE, handshake_choices},
                          {SETTING_MISSION, mission_choices}};
    // A text as long as the capacity passes, so capacity is taken here as characters without the
    // terminating NUL.
    for (const Case& c : cases)
        for (const char* const* t = c.choices; *t; ++t)
            EXPECT_LE((int)strlen(*t), setting_capacity(c.id)) << *t;
}

TEST(Settings, UnknownIdGetsAnEmptyScratchText) {
    // A null pointer would fail this check too; callers get a readable string even for an unknown
    // id.
    EXPECT_STREQ("", setting_value(4711));
    EXPECT_EQ(0, setting_capacity(4711));
}

}  // namespace
