#include "settings/config.h"
#include <string.h>
#include "platform/dos.h"
#include "platform/fmt.h"
#include "settings/settings.h"

const char CFG_FILE_NAME[] = "vsmodem.cfg";
const char CFG_NEW_NAME[] = "vsmodem.new";

uint8_t cfg_block[CFG_BLOCK_SIZE];
int16_t cfg_block_count;
int16_t cfg_block_pos;

namespace {

enum : uint8_t {
    NUL = 0x00,
    LF = 0x0A,
    CR = 0x0D,
    SEVEN_BITS = 0x7F,
};

// The setting keys in the order they are looked up.
struct SettingKey {
    const char* key;
    SettingId id;
};
constexpr SettingKey LOOKUP_ORDER[] = {
    {"modem_init", SETTING_MODEM_INIT},         {"modem_dial", SETTING_MODEM_DIAL},
    {"modem_answer", SETTING_MODEM_ANSWER},     {"modem_autoanswer", SETTING_MODEM_AUTOANSWER},
    {"modem_connect", SETTING_MODEM_CONNECT},   {"modem_timeout", SETTING_MODEM_TIMEOUT},
    {"mission", SETTING_MISSION},               {"com_speed", SETTING_COM_SPEED},
    {"com_channel", SETTING_COM_CHANNEL},       {"hwhandshake", SETTING_HWHANDSHAKE},
    {"phone_number", SETTING_PHONE_NUMBER},
};

// The setting lines in the order they are written.
struct SettingLine {
    const char* format;
    SettingId id;
};
constexpr SettingLine WRITE_ORDER[] = {
    {"modem_init=%s\r\n", SETTING_MODEM_INIT},       {"modem_dial=%s\r\n", SETTING_MODEM_DIAL},
    {"modem_answer=%s\r\n", SETTING_MODEM_ANSWER},   {"modem_autoanswer=%s\r\n", SETTING_MODEM_AUTOANSWER},
    {"modem_connect=%s\r\n", SETTING_MODEM_CONNECT}, {"modem_timeout=%s\r\n", SETTING_MODEM_TIMEOUT},
    {"hwhandshake=%s\r\n", SETTING_HWHANDSHAKE},     {"mission=%s\r\n", SETTING_MISSION},
    {"com_speed=%s\r\n", SETTING_COM_SPEED},         {"com_channel=%s\r\n", SETTING_COM_CHANNEL},
    {"phone_number=%s\r\n", SETTING_PHONE_NUMBER},
};

enum : uint16_t { FIRST_FILE_HANDLE = 3 };  // handles 0-2 are the standard devices

// One formatted line, written whole; false when the write fell short.
bool write_line(int16_t handle, const char* line) {
    uint16_t length = (uint16_t)strlen(line);
    return dos_write(handle, line, length) == (int32_t)length;
}

bool write_all_lines(int16_t handle) {
    char line[CFG_LINE_SIZE];
    for (const SettingLine& s : WRITE_ORDER) {
        str_format(line, sizeof line, s.format, setting_value(s.id));
        if (!write_line(handle, line)) return false;
    }
    for (int16_t n = 1; n <= PHONE_ENTRIES; ++n) {
        str_format(line, sizeof line, "phone_name_%d=%s\r\n", n, phone_entries[n - 1].name);
        if (!write_line(handle, line)) return false;
        str_format(line, sizeof line, "phone_number_%d=%s\r\n", n, phone_entries[n - 1].number);
        if (!write_line(handle, line)) return false;
    }
    return true;
}

}  // namespace

int16_t cfg_read_byte(int16_t handle, uint8_t* out) {
    if (cfg_block_pos >= cfg_block_count) {
        cfg_block_pos = 0;
        int32_t n = dos_read(handle, cfg_block, CFG_BLOCK_SIZE);
        cfg_block_count = (int16_t)n;
        if (cfg_block_count < 1) return 0;
    }
    *out = cfg_block[cfg_block_pos++];
    return 1;
}

int16_t cfg_read_line(int16_t handle, char* line) {
    int16_t length = 0;
    line[0] = '\0';
    for (;;) {
        uint8_t byte;
        if (!cfg_read_byte(handle, &byte)) return 0;
        byte &= SEVEN_BITS;
        if (byte == LF || byte == NUL) return 1;
        if (byte == CR) continue;
        // Characters past the 129th of a line are dropped.
        if (length < CFG_LINE_SIZE - 1) {
            line[length++] = (char)byte;
            line[length] = '\0';
        }
    }
}

int16_t cfg_lookup(const char* file_name, const char* key, char* value_out) {
    cfg_block_count = 0;
    cfg_block_pos = 0;
    int16_t handle = dos_open(file_name, DOS_OPEN_READ);
    if (handle < 0) return 0;
    if (handle < (int16_t)FIRST_FILE_HANDLE) {
        dos_close(handle);
        return 0;
    }
    char line[CFG_LINE_SIZE];
    while (cfg_read_line(handle, line)) {
        if (line[0] == '#' || line[0] == '\0') continue;
        if (line[0] != key[0]) continue;
        char* equals = strchr(line, '=');
        if (!equals) continue;
        *equals = '\0';
        if (strcmp(line, key) != 0) continue;
        strcpy(value_out, equals + 1);
        dos_close(handle);
        return 1;
    }
    dos_close(handle);
    return 0;
}

int16_t cfg_load() {
    if (dos_get_attributes(CFG_FILE_NAME) < 0) return 0;
    char value[CFG_LINE_SIZE];
    for (const SettingKey& s : LOOKUP_ORDER)
        if (cfg_lookup(CFG_FILE_NAME, s.key, value)) copy_text(setting_value(s.id), value, setting_capacity(s.id));
    for (int16_t n = 1; n <= PHONE_ENTRIES; ++n) {
        char key[24];
        str_format(key, sizeof key, "phone_name_%d", n);
        if (cfg_lookup(CFG_FILE_NAME, key, value)) copy_text(phone_entries[n - 1].name, value, PHONE_TEXT_CAPACITY);
        str_format(key, sizeof key, "phone_number_%d", n);
        if (cfg_lookup(CFG_FILE_NAME, key, value))
            copy_text(phone_entries[n - 1].number, value, PHONE_TEXT_CAPACITY);
    }
    return 1;
}

int16_t cfg_save() {
    // A read-only configuration (or a directory of that name) stays as it is.
    int16_t attributes = dos_get_attributes(CFG_FILE_NAME);
    bool exists = attributes >= 0;
    if (exists && (attributes & (DOS_ATTR_READ_ONLY | DOS_ATTR_DIRECTORY))) return 0;

    int16_t handle = dos_create(CFG_NEW_NAME, DOS_ATTR_NORMAL);
    if (handle < 0) return 0;
    bool complete = write_all_lines(handle);
    // DOS writes out what is buffered when the file is closed: that can fall short too.
    if (dos_close(handle) != 0) complete = false;
    if (!complete) {
        dos_delete(CFG_NEW_NAME);
        return 0;
    }
    // Only now does the complete new file replace the old one.
    if (exists && dos_delete(CFG_FILE_NAME) != 0) {
        dos_delete(CFG_NEW_NAME);
        return 0;
    }
    if (dos_rename(CFG_NEW_NAME, CFG_FILE_NAME) != 0) return 0;
    return 1;
}
