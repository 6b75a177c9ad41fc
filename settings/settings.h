// The settings table, the value sets of the pick lists and the telephone
// directory: the launcher's whole configuration model.
//
// Every setting is a text held in a buffer of the table; the Parts that need
// a number parse it themselves. The table and the directory are single static
// objects that live for the whole run.
#pragma once
#include <stdint.h>

typedef int16_t SettingId;

enum : SettingId {
    SETTING_MODEM_INIT = 100,
    SETTING_MODEM_DIAL = 101,
    SETTING_MODEM_ANSWER = 102,
    SETTING_MODEM_AUTOANSWER = 103,
    SETTING_MODEM_CONNECT = 104,
    SETTING_MODEM_TIMEOUT = 105,
    SETTING_MISSION = 106,
    SETTING_COM_SPEED = 107,
    SETTING_COM_CHANNEL = 108,
    SETTING_PHONE_NUMBER = 109,
    SETTING_HWHANDSHAKE = 110,
    SETTING_START = 9999,
};

// An edit handler edits a setting's value in place: (label, value buffer, width).
typedef void (*EditHandler)(const char* label, char* value, int16_t width);

struct SettingField {
    const char* label;         // "~" marks the centred start row; null ends the table
    char* value;               // capacity + 1 bytes
    int16_t width;             // columns of the value field on the form
    EditHandler edit;
    const char* default_text;
    SettingId id;
    int16_t form_row;          // drawn on screen row form_row + 3
    int16_t capacity;          // characters the value buffer holds, without the terminator
};

enum : int16_t { SETTING_COUNT = 12 };
extern const SettingField settings_table[SETTING_COUNT + 1];

// Index of the first row with this id, or -1.
int16_t setting_index(SettingId id);
// The value buffer of the row with this id. An id the table does not hold
// gets an empty scratch text of capacity 0.
char* setting_value(SettingId id);
// Characters the value of this id can hold (0 for an id the table does not hold).
int16_t setting_capacity(SettingId id);

// Copy every row's default text into its value and empty the directory.
void settings_defaults();

// Value sets of the pick lists, each ending with a null entry.
extern const char* const timeout_choices[];
extern const char* const channel_choices[];
extern const char* const speed_choices[];
extern const char* const handshake_choices[];
extern const char* const mission_choices[];

enum : int16_t {
    PHONE_ENTRIES = 8,
    PHONE_TEXT_CAPACITY = 20,  // characters of a name or a number
    // The telephone number setting: a number, " [", a name and "]".
    PHONE_VALUE_CAPACITY = PHONE_TEXT_CAPACITY + 2 + PHONE_TEXT_CAPACITY + 1,
};

struct PhoneEntry {
    char name[PHONE_TEXT_CAPACITY + 1];
    char number[PHONE_TEXT_CAPACITY + 1];
};
static_assert(sizeof(PhoneEntry) == 42, "a name and a number of 20 characters each");

typedef PhoneEntry PhoneDirectory[PHONE_ENTRIES];
extern PhoneDirectory phone_entries;

// Copy at most `capacity` characters of src into dst and terminate it.
void copy_text(char* dst, const char* src, int16_t capacity);
