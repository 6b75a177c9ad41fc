// Fuzz target of the configuration reader: any bytes as vsmodem.cfg, read
// over the defaults. Every value must fit its text, and saving and reading
// again must give back exactly what was read, with no other file left. Then
// the same bytes as the vsmodem.new of a save cut short, with no
// vsmodem.cfg: read only when whole, and then saved as vsmodem.cfg.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "platform/host/sim.h"
#include "tests/fuzz/fuzz_support.h"
#include "settings/config.h"
#include "settings/settings.h"

namespace {

[[noreturn]] void fail(const char* what) { fuzz_fail("fuzz_cfg_load", what); }

struct Values {
    char settings[SETTING_COUNT][CFG_LINE_SIZE];
    PhoneDirectory entries;
};

// The values as they are now; bytes after each text's end are zero, so that
// two takes compare equal exactly when the values are.
void take(Values& v) {
    memset(&v, 0, sizeof v);
    for (int16_t i = 0; i < SETTING_COUNT; ++i) {
        const SettingField& row = settings_table[i];
        if ((int16_t)strlen(row.value) > row.capacity) fail("a value longer than its capacity");
        strcpy(v.settings[i], row.value);
    }
    for (int16_t n = 0; n < PHONE_ENTRIES; ++n) {
        if (strlen(phone_entries[n].name) > PHONE_TEXT_CAPACITY || strlen(phone_entries[n].number) > PHONE_TEXT_CAPACITY)
            fail("a directory text longer than 20 characters");
    }
    memcpy(v.entries, phone_entries, sizeof v.entries);
}

// The reader and the writer touch DOS alone: the rest of the machine stays
// as this first reset left it, and each input resets only DOS.
bool start() {
    sim::reset();
    return fuzz_enter_own_directory("fuzz-cfg-", {CFG_FILE_NAME, CFG_NEW_NAME});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    if (!ready) fail("no directory of its own");
    fuzz_input_as_file(CFG_FILE_NAME, data, size);
    sim::reset_dos();
    settings_defaults();
    if (cfg_load() != 1) fail("an existing file counted as missing");
    static Values first, second;
    take(first);
    if (cfg_save() != 1) fail("saving failed");
    if (sim::memory_files.size() != 1) fail("a file left beside vsmodem.cfg");
    settings_defaults();
    if (cfg_load() != 1) fail("the saved file counted as missing");
    take(second);
    if (memcmp(&first, &second, sizeof first) != 0) fail("saving and reading again changed a value");

    fuzz_input_as_file(CFG_NEW_NAME, data, size);
    sim::reset_dos();
    settings_defaults();
    take(first);
    if (cfg_load() == 1) {
        take(second);
        if (cfg_save() != 1) fail("saving after reading vsmodem.new failed");
        if (sim::memory_files.size() != 1 || !sim::memory_files.count("VSMODEM.CFG"))
            fail("the save after reading vsmodem.new did not leave vsmodem.cfg alone");
    } else {
        take(second);
        if (memcmp(&first, &second, sizeof first) != 0) fail("a vsmodem.new that was not read changed a value");
    }
    if (!sim::violations.empty()) fail(sim::violations.front().c_str());
    return 0;
}
