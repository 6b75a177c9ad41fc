// Fuzz target of the configuration reader: any bytes as vsmodem.cfg, read
// over the defaults. Every value must fit its text, and saving and reading
// again must give back exactly what was read.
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

void take(Values& v) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzz_enter_own_directory("fuzz-cfg-", {CFG_FILE_NAME, CFG_NEW_NAME});
    if (!ready) fail("no directory of its own");
    FILE* f = fopen(CFG_FILE_NAME, "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) fail("cannot write the input");

    sim::reset();
    settings_defaults();
    if (cfg_load() != 1) fail("an existing file counted as missing");
    static Values first, second;
    take(first);
    if (cfg_save() != 1) fail("saving failed");
    settings_defaults();
    if (cfg_load() != 1) fail("the saved file counted as missing");
    take(second);
    if (memcmp(&first, &second, sizeof first) != 0) fail("saving and reading again changed a value");
    if (!sim::violations.empty()) fail(sim::violations.front().c_str());
    return 0;
}
