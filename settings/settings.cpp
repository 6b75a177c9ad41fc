/*
 * Keeps the launcher's settings as texts in fixed static buffers and finds them by id. One
 * constant table ties each buffer to its label, capacity, edit handler and default text, and the
 * lookups walk its rows up to the null label. settings_defaults fills the buffers; after that,
 * callers write straight through the pointer setting_value returns, with setting_capacity as their
 * bound for copy_text. The pick-list texts are measured against the buffer capacities at compile
 * time, so a text that is too long stops the build.
 */
#include "settings/settings.h"
#include "launcher/form.h"
#include "platform/fmt.h"
#include "widgets/line_editor.h"
#include "widgets/phone_directory.h"
#include "widgets/pick_list.h"

namespace {

// Characters each kind of value holds, without the terminator.
enum : int16_t {
    // The longest default text, the 40-character start line, fits. The static_asserts below cover
    // the pick lists only: copy_text would silently cut a default longer than its row's capacity.
    CAP_TEXT = 42,       // command texts, channel, mission, start line
    CAP_TIMEOUT = 5,
    CAP_SPEED = 7,       // "115200" in a five-column field
    CAP_HANDSHAKE = 12,  // "Use RTS/CTS"
    // 20 + 2 + 20 + 1 = 43 characters, enough for a number and a name of full length with the
    // brackets.
    CAP_NUMBER = PHONE_VALUE_CAPACITY,
};

// Value buffers, one per row, sized by the row's capacity.
char modem_init_value[CAP_TEXT + 1];
char modem_dial_value[CAP_TEXT + 1];
char modem_answer_value[CAP_TEXT + 1];
char modem_autoanswer_value[CAP_TEXT + 1];
char modem_connect_value[CAP_TEXT + 1];
char modem_timeout_value[CAP_TIMEOUT + 1];
char com_channel_value[CAP_TEXT + 1];
char com_speed_value[CAP_SPEED + 1];
char hwhandshake_value[CAP_HANDSHAKE + 1];
char mission_value[CAP_TEXT + 1];
char phone_number_value[CAP_NUMBER + 1];
char start_value[CAP_TEXT + 1];

// One byte is enough: setting_capacity gives 0 for the same id, and copy_text with capacity 0
// writes just the terminator.
char no_setting[1];  // what setting_value gives for an id the table does not hold

}  // namespace

// clang-format off
const SettingField settings_table[SETTING_COUNT + 1] = {
    {" Modem initialization command ",  modem_init_value,       40, edit_line,          "ATS0=0 Q0 V1",          SETTING_MODEM_INIT,       0, CAP_TEXT},
    {" Modem dial command ",            modem_dial_value,       40, edit_line,          "ATDT",                  SETTING_MODEM_DIAL,       1, CAP_TEXT},
    {" Modem manual answer command ",   modem_answer_value,     40, edit_line,          "ATA",                   SETTING_MODEM_ANSWER,     2, CAP_TEXT},
    {" Modem auto answer command ",     modem_autoanswer_value, 40, edit_line,          "ATS0=1",                SETTING_MODEM_AUTOANSWER, 3, CAP_TEXT},
    {" Modem connect response string ", modem_connect_value,    40, edit_line,          "CONNECT",               SETTING_MODEM_CONNECT,    4, CAP_TEXT},
    {" Connection timeout (seconds) ",  modem_timeout_value,     3, pick_timeout,       "60",                    SETTING_MODEM_TIMEOUT,    6, CAP_TIMEOUT},
    {" COM channel ",                   com_channel_value,      24, pick_channel,       "COM1  port 3F8  IRQ 4", SETTING_COM_CHANNEL,      8, CAP_TEXT},
    {" COM speed ",                     com_speed_value,         5, pick_speed,         "9600",                  SETTING_COM_SPEED,        9, CAP_SPEED},
    {" Hardware handshaking ",          hwhandshake_value,      12, pick_handshake,     "OFF",                   SETTING_HWHANDSHAKE,     10, CAP_HANDSHAKE},
    {" Mission ",                       mission_value,          40, pick_mission,       "Duel mode",             SETTING_MISSION,         12, CAP_TEXT},
    {" Telephone Number ",              phone_number_value,     40, phone_directory,    "",                      SETTING_PHONE_NUMBER,    14, CAP_NUMBER},
    {"~",                               start_value,            40, form_request_start, "** START A VECTOR SIEGE MODEM SESSION **", SETTING_START, 16, CAP_TEXT},
    {nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0},
};
// clang-format on

constexpr const char* timeout_choices[] = {"15", "30", "60", "90", "120", "240", nullptr};
// Port and IRQ are part of the stored text, so COM3 and COM4 each appear three times, once per
// IRQ.
constexpr const char* channel_choices[] = {
    "COM1  port 3F8  IRQ 4", "COM2  port 2F8  IRQ 3", "COM3  port 3E8  IRQ 4", "COM3  port 3E8  IRQ 5",
    "COM3  port 3E8  IRQ 7", "COM4  port 2E8  IRQ 3", "COM4  port 2E8  IRQ 5", "COM4  port 2E8  IRQ 7",
    nullptr,
};
constexpr const char* speed_choices[] = {"1200", "2400", "9600", "19200", "38400", "57600", "115200", nullptr};
constexpr const char* handshake_choices[] = {"OFF", "Use RTS/CTS", nullptr};
constexpr const char* mission_choices[] = {"Duel mode", "Wing mode", nullptr};

namespace {

// Needs the closing null entry to stop. For speed_choices it gives 6, from "115200", which passes
// against CAP_SPEED = 7.
constexpr int16_t longest(const char* const* list) {
    int16_t most = 0;
    for (; *list; ++list)
        if (text_length(*list) > most) most = text_length(*list);
    return most;
}

}  // namespace

// The pick lists store their texts whole: each row's buffer holds its longest.
static_assert(longest(timeout_choices) <= CAP_TIMEOUT, "time-out texts fit their value");
static_assert(longest(channel_choices) <= CAP_TEXT, "channel texts fit their value");
static_assert(longest(speed_choices) <= CAP_SPEED, "speed texts fit their value");
static_assert(longest(handshake_choices) <= CAP_HANDSHAKE, "handshaking texts fit their value");
static_assert(longest(mission_choices) <= CAP_TEXT, "mission texts fit their value");

PhoneDirectory phone_entries;

// The capacity is tested before src[i], so src is not read past that many characters. dst needs
// capacity + 1 bytes, because the terminator may land at dst[capacity]: capacity 5 turns "1234567"
// into "12345".
void copy_text(char* dst, const char* src, int16_t capacity) {
    int16_t i = 0;
    for (; i < capacity && src[i]; ++i) dst[i] = src[i];
    dst[i] = '\0';
}

// The end row is recognised by its null label before its id is compared, so id 0 gives -1 and does
// not match that row.
int16_t setting_index(SettingId id) {
    for (int16_t i = 0; settings_table[i].label; ++i)
        if (settings_table[i].id == id) return i;
    return -1;
}

char* setting_value(SettingId id) {
    int16_t i = setting_index(id);
    if (i < 0) {
        // Cleared on each failed lookup, since an earlier caller may have written through the
        // pointer it was given.
        no_setting[0] = '\0';
        return no_setting;
    }
    return settings_table[i].value;
}

int16_t setting_capacity(SettingId id) {
    int16_t i = setting_index(id);
    return i < 0 ? 0 : settings_table[i].capacity;
}

// Belongs before cfg_load, which replaces only the values whose keys it finds in the file; the
// others keep what is set here. The start row has no key in the file, so its text comes from here
// alone.
void settings_defaults() {
    for (const SettingField* row = settings_table; row->label; ++row)
        copy_text(row->value, row->default_text, row->capacity);
    // A terminator in the first byte is enough to empty a text; the bytes behind it keep their old
    // contents.
    for (PhoneEntry& entry : phone_entries) {
        entry.name[0] = '\0';
        entry.number[0] = '\0';
    }
}
