#include "settings/config.h"
#include <string.h>
#include "platform/dos.h"
#include "platform/fmt.h"
#include "settings/settings.h"

const char CFG_FILE_NAME[] = "vsmodem.cfg";
const char CFG_NEW_NAME[] = "vsmodem.new";
const char CFG_SPARE_NAME[] = "vsmodem.tmp";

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

// A UTF-8 byte-order mark, as some editors put it at the start of a file.
constexpr uint8_t BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

struct SettingKey {
    const char* key;
    SettingId id;
};

// The setting keys in the order they are written; the directory follows
// them. Loading looks them up in this order too: every lookup reads the whole
// file, so the order of the lookups does not change what is loaded.
constexpr SettingKey SETTING_KEYS[] = {
    {"modem_init", SETTING_MODEM_INIT},         {"modem_dial", SETTING_MODEM_DIAL},
    {"modem_answer", SETTING_MODEM_ANSWER},     {"modem_autoanswer", SETTING_MODEM_AUTOANSWER},
    {"modem_connect", SETTING_MODEM_CONNECT},   {"modem_timeout", SETTING_MODEM_TIMEOUT},
    {"hwhandshake", SETTING_HWHANDSHAKE},       {"mission", SETTING_MISSION},
    {"com_speed", SETTING_COM_SPEED},           {"com_channel", SETTING_COM_CHANNEL},
    {"phone_number", SETTING_PHONE_NUMBER},
};

enum : int16_t {
    SETTING_LINES = sizeof SETTING_KEYS / sizeof SETTING_KEYS[0],
    SAVED_LINES = SETTING_LINES + 2 * PHONE_ENTRIES,  // 27
    KEY_SIZE = 24,
};

// Files the launcher did not make itself and so never writes over.
enum : uint16_t { NOT_OURS = DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY };

enum : uint16_t { FIRST_FILE_HANDLE = 3 };  // handles 0-2 are the standard devices

// Key and value of saved line i: the settings in SETTING_KEYS, then the name
// and the number of each directory entry.
char* saved_value(int16_t i, char* key) {
    if (i < SETTING_LINES) {
        str_format(key, KEY_SIZE, "%s", SETTING_KEYS[i].key);
        return setting_value(SETTING_KEYS[i].id);
    }
    int16_t entry = (int16_t)((i - SETTING_LINES) / 2);
    bool name = (i - SETTING_LINES) % 2 == 0;
    str_format(key, KEY_SIZE, name ? "phone_name_%d" : "phone_number_%d", entry + 1);
    return name ? phone_entries[entry].name : phone_entries[entry].number;
}

// Saved line i with its CR LF into line (CFG_LINE_SIZE bytes); its length.
uint16_t format_saved_line(int16_t i, char* line) {
    char key[KEY_SIZE];
    const char* value = saved_value(i, key);
    str_format(line, CFG_LINE_SIZE, "%s=%s\r\n", key, value);
    return (uint16_t)strlen(line);
}

// Every line written whole, each with a single write; false at the first
// write that falls short.
bool write_saved_lines(int16_t handle) {
    char line[CFG_LINE_SIZE];
    for (int16_t i = 0; i < SAVED_LINES; ++i) {
        uint16_t length = format_saved_line(i, line);
        if (dos_write(handle, line, length) != (int32_t)length) return false;
    }
    return true;
}

// Open for reading with the reader state reset; -1 when the file cannot be
// opened, a handle below 3 included.
int16_t open_for_reading(const char* name) {
    cfg_block_count = 0;
    cfg_block_pos = 0;
    int16_t handle = dos_open(name, DOS_OPEN_READ);
    if (handle < 0) return -1;
    if (handle < (int16_t)FIRST_FILE_HANDLE) {
        dos_close(handle);
        return -1;
    }
    return handle;
}

// True when the file has nothing more to read and no read failed.
bool at_clean_end(int16_t handle) {
    uint8_t byte;
    return !cfg_read_byte(handle, &byte) && cfg_block_count == 0;
}

// True when the file holds exactly the lines a save of the settings as they
// are now writes, byte for byte, and nothing after them.
bool holds_saved_lines(const char* name) {
    int16_t handle = open_for_reading(name);
    if (handle < 0) return false;
    bool same = true;
    char line[CFG_LINE_SIZE];
    for (int16_t i = 0; same && i < SAVED_LINES; ++i) {
        uint16_t length = format_saved_line(i, line);
        for (uint16_t k = 0; same && k < length; ++k) {
            uint8_t byte;
            same = cfg_read_byte(handle, &byte) && byte == (uint8_t)line[k];
        }
    }
    same = same && at_clean_end(handle);
    dos_close(handle);
    return same;
}

// True when the file is a whole saved file: the saved lines' keys in their
// order, each line a key, "=", a value and CR LF, and nothing after the
// last. A save cut short leaves less than that.
bool is_whole_saved_file(const char* name) {
    int16_t handle = open_for_reading(name);
    if (handle < 0) return false;
    bool whole = true;
    for (int16_t i = 0; whole && i < SAVED_LINES; ++i) {
        char key[KEY_SIZE];
        saved_value(i, key);
        // The raw bytes of the line, through its LF.
        char line[CFG_LINE_SIZE];
        uint16_t length = 0;
        uint8_t byte = 0;
        while (whole && byte != LF) {
            whole = cfg_read_byte(handle, &byte) && length < CFG_LINE_SIZE - 1;
            if (whole) line[length++] = (char)byte;
        }
        uint16_t key_length = (uint16_t)strlen(key);
        whole = whole && length >= key_length + 3 && memcmp(line, key, key_length) == 0 &&
                line[key_length] == '=' && line[length - 2] == CR;
    }
    whole = whole && at_clean_end(handle);
    dos_close(handle);
    return whole;
}

// The temporary name a save writes to: vsmodem.new, or the spare name while
// vsmodem.new is something the launcher did not make (a directory, or a file
// marked read-only, hidden or system); null when neither can be used.
const char* temporary_name() {
    const char* const names[] = {CFG_NEW_NAME, CFG_SPARE_NAME};
    for (const char* name : names) {
        int16_t attributes = dos_get_attributes(name);
        if (attributes < 0 || !(attributes & NOT_OURS)) return name;
    }
    return nullptr;
}

// A UTF-8 byte-order mark at the start of the file is not part of its first line.
void skip_byte_order_mark(int16_t handle) {
    uint8_t byte;
    if (!cfg_read_byte(handle, &byte)) return;
    bool mark = cfg_block_count >= (int16_t)sizeof BYTE_ORDER_MARK &&
                memcmp(cfg_block, BYTE_ORDER_MARK, sizeof BYTE_ORDER_MARK) == 0;
    cfg_block_pos = mark ? (int16_t)sizeof BYTE_ORDER_MARK : 0;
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
        // Text after the last line end is a last line of its own, unless a
        // read error cut it short.
        if (!cfg_read_byte(handle, &byte)) return length > 0 && cfg_block_count == 0;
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
    int16_t handle = open_for_reading(file_name);
    if (handle < 0) return 0;
    skip_byte_order_mark(handle);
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
    const char* file_name = CFG_FILE_NAME;
    if (dos_get_attributes(CFG_FILE_NAME) < 0) {
        // A save stopped between removing vsmodem.cfg and renaming the new
        // file leaves the only complete copy under the temporary name.
        file_name = temporary_name();
        if (!file_name || !is_whole_saved_file(file_name)) return 0;
    }
    char value[CFG_LINE_SIZE];
    for (const SettingKey& s : SETTING_KEYS)
        if (cfg_lookup(file_name, s.key, value)) copy_text(setting_value(s.id), value, setting_capacity(s.id));
    // The directory: each entry's name, then its number.
    for (int16_t i = SETTING_LINES; i < SAVED_LINES; ++i) {
        char key[KEY_SIZE];
        char* text = saved_value(i, key);
        if (cfg_lookup(file_name, key, value)) copy_text(text, value, PHONE_TEXT_CAPACITY);
    }
    return 1;
}

int16_t cfg_save() {
    // A read-only configuration (or a directory of that name) stays as it is.
    int16_t attributes = dos_get_attributes(CFG_FILE_NAME);
    bool exists = attributes >= 0;
    if (exists && (attributes & (DOS_ATTR_READ_ONLY | DOS_ATTR_DIRECTORY))) return 0;
    const char* temporary = temporary_name();
    if (!temporary) return 0;

    // The complete file a save cut short left under the temporary name gets
    // its proper name before the temporary name is written over.
    if (!exists && is_whole_saved_file(temporary)) {
        if (dos_rename(temporary, CFG_FILE_NAME) != 0) return 0;
        exists = true;
    }

    int16_t handle = dos_create(temporary, DOS_ATTR_NORMAL);
    if (handle < 0) return 0;
    bool complete = write_saved_lines(handle);
    dos_commit(handle);  // DOS before 3.3 has none: the read-back below decides
    if (dos_close(handle) != 0) complete = false;
    // A disk cache or a network redirector may report every write and the
    // close as done though the disk is full: only the file read back proves
    // it complete.
    if (complete) complete = holds_saved_lines(temporary);
    if (!complete) {
        dos_delete(temporary);
        return 0;
    }
    // Only now does the complete new file replace the old one.
    if (exists && dos_delete(CFG_FILE_NAME) != 0) {
        dos_delete(temporary);
        return 0;
    }
    // Should the rename fail, the complete file stays under the temporary
    // name, and the next start reads it from there.
    if (dos_rename(temporary, CFG_FILE_NAME) != 0) return 0;
    return 1;
}
