// vsmodem.cfg: the default file, the reader's rules, capacities, a read-only
// file, disks that fill up, saves stopped part-way and their recovery.
#include <sys/stat.h>
#include <set>
#include "settings/config.h"
#include "settings/settings.h"
#include "tests/support/sim_test.h"

namespace {

// Runs cfg_lookup, cfg_load and cfg_save on small files and compares the settings in memory and
// the bytes on disk with the expected ones. The settings and phone entries are globals that the
// tests share, so the fixture puts back the defaults before each test, and a test calls
// settings_defaults again where a load must prove what it read. all_values turns that state into
// one string to compare. The later tests disturb a save with a full disk, a drive error, a taken
// name or a power-off, and check which settings survive.
const char DEFAULT_FILE[] =
    "modem_init=ATS0=0 Q0 V1\r\n"
    "modem_dial=ATDT\r\n"
    "modem_answer=ATA\r\n"
    "modem_autoanswer=ATS0=1\r\n"
    "modem_connect=CONNECT\r\n"
    "modem_timeout=60\r\n"
    "hwhandshake=OFF\r\n"
    "mission=Duel mode\r\n"
    "com_speed=9600\r\n"
    "com_channel=COM1  port 3F8  IRQ 4\r\n"
    "phone_number=\r\n"
    "phone_name_1=\r\nphone_number_1=\r\nphone_name_2=\r\nphone_number_2=\r\n"
    "phone_name_3=\r\nphone_number_3=\r\nphone_name_4=\r\nphone_number_4=\r\n"
    "phone_name_5=\r\nphone_number_5=\r\nphone_name_6=\r\nphone_number_6=\r\n"
    "phone_name_7=\r\nphone_number_7=\r\nphone_name_8=\r\nphone_number_8=\r\n";

// Settings that differ from the defaults in the first and the last line.
void set_values(const char* speed, const char* last_number) {
    settings_defaults();
    // 57600 gives AT&F and 2400 gives ATZ, so the two sets the tests use differ in modem_init,
    // com_speed and the last number at once, and a mixture of them equals neither.
    copy_text(setting_value(SETTING_MODEM_INIT), speed[0] == '2' ? "ATZ" : "AT&F", 42);
    copy_text(setting_value(SETTING_COM_SPEED), speed, 7);
    copy_text(phone_entries[7].number, last_number, 20);
}

// Every setting and directory text, as one string.
std::string all_values() {
    std::string s;
    // The | after each text keeps neighbours apart; without it AB, C and A, BC would compare
    // equal.
    for (int16_t i = 0; i < SETTING_COUNT; ++i) s += std::string(settings_table[i].value) + "|";
    for (const PhoneEntry& e : phone_entries) s += std::string(e.name) + "|" + e.number + "|";
    return s;
}

class ConfigTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        settings_defaults();
    }
    // Look a key up in a file holding `bytes`; "<none>" when not found.
    std::string lookup(const std::string& bytes, const char* key) {
        write_file("t.cfg", bytes);
        char value[CFG_LINE_SIZE];
        // Not zeros, so that an empty result counts only if cfg_lookup wrote it: phone_number= has
        // to give an empty string, not question marks.
        memset(value, '?', sizeof value);
        if (!cfg_lookup("t.cfg", key, value)) return "<none>";
        return value;
    }
    // The file a save of these settings writes (removed again).
    std::string saved_file_of(const char* speed, const char* last_number) {
        set_values(speed, last_number);
        EXPECT_EQ(1, cfg_save());
        std::string file = read_file(CFG_FILE_NAME);
        std::filesystem::remove(CFG_FILE_NAME);
        return file;
    }
};

TEST_F(ConfigTest, DefaultFileIsExactly27Lines) {
    EXPECT_EQ(1, cfg_save());
    std::string file = read_file("vsmodem.cfg");
    // The full-disk test builds on this size: a speed of 57600 has one digit more than 9600 and
    // makes 485 bytes.
    EXPECT_EQ(484u, file.size());
    EXPECT_EQ(DEFAULT_FILE, file);
    EXPECT_FALSE(file_exists(CFG_NEW_NAME));
    EXPECT_FALSE(file_exists(CFG_SPARE_NAME));
}

TEST_F(ConfigTest, ReaderRules) {
    // The file is a std::string because it may hold a NUL. That case passes the length 21, as a
    // literal alone would end after com_speed=12.
    struct Case { const char* what; std::string file; const char* key; std::string value; };
    // Bit 7 goes before a byte is looked at, so B1h B2h reads as 12, and a CR is dropped wherever
    // it stands. A byte-order mark is skipped at the start of the file; further on it belongs to
    // the key, and mission is not found. A value of 200 digits keeps 119, since the ten characters
    // of com_speed= count towards the 129 of a line.
    const Case cases[] = {
        {"split at the first =", "modem_init=ATS0=0 Q0 V1\n", "modem_init", "ATS0=0 Q0 V1"},
        {"first occurrence wins", "com_speed=2400\ncom_speed=9600\n", "com_speed", "2400"},
        {"blank before = belongs to the key", "modem_init =X\n", "modem_init", "<none>"},
        {"blank after = belongs to the value", "mission= Wing\n", "mission", " Wing"},
        {"keys are case-sensitive", "MODEM_INIT=X\n", "modem_init", "<none>"},
        {"comment", "#com_speed=1\ncom_speed=2\n", "com_speed", "2"},
        {"leading blank is not the key", " com_speed=1\n", "com_speed", "<none>"},
        {"line without =", "com_speed\ncom_speed=5\n", "com_speed", "5"},
        {"empty lines", "\n\n\ncom_speed=7\n", "com_speed", "7"},
        {"empty value", "phone_number=\n", "phone_number", ""},
        {"LF only and stray CRs", "com_\rspeed=96\r\r00\n", "com_speed", "9600"},
        {"NUL ends a line", std::string("com_speed=12\0garbage\n", 21), "com_speed", "12"},
        {"bit 7 cleared: 8Ah ends a line", "com_speed=\xB1\xB2\x8Arest\n", "com_speed", "12"},
        {"bit 7 cleared: 8Dh is a CR", "com_speed=1\x8D" "2\n", "com_speed", "12"},
        {"last line without a line end", "com_speed=2400", "com_speed", "2400"},
        {"last line without a line end, after others", "mission=W\r\ncom_speed=2400\r", "com_speed", "2400"},
        {"long last line without a line end", "com_speed=" + std::string(200, '7'), "com_speed", std::string(119, '7')},
        {"byte-order mark before the first key", "\xEF\xBB\xBFmodem_init=X\r\n", "modem_init", "X"},
        {"byte-order mark alone", "\xEF\xBB\xBF", "modem_init", "<none>"},
        {"byte-order mark only at the start", "com_speed=1\n\xEF\xBB\xBFmission=Y\n", "mission", "<none>"},
        {"prefix of another key", "phone_number_1=5\nphone_number=7\n", "phone_number", "7"},
        {"empty file", "", "com_speed", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, lookup(c.file, c.key)) << c.what;
}

TEST_F(ConfigTest, LookupsAcrossBlockBoundaries) {
    // 1020 characters and a line end put com_speed at offset 1021, so the key runs across offset
    // 1024, between com and _speed.
    std::string file(1020, '#');
    file += "\ncom_speed=19200\n";
    file += std::string(3000, 'x') + "\nmission=Wing mode\n";
    EXPECT_EQ("19200", lookup(file, "com_speed"));
    EXPECT_EQ("Wing mode", lookup(file, "mission"));
}

TEST_F(ConfigTest, LongLinesAndValuesAreCutToTheirCapacity) {
    std::string long_value(200, 'A');
    EXPECT_EQ(std::string(129 - 10, 'A'), lookup("com_speed=" + long_value + "\n", "com_speed"))
        << "a line keeps its first 129 characters";

    write_file("vsmodem.cfg", "modem_init=" + long_value + "\ncom_speed=12345678901\nmodem_timeout=1234567\n"
               "phone_name_1=" + long_value + "\nphone_number_8=123456789012345678901234\n"
               "hwhandshake=Use RTS/CTS and more\n");
    EXPECT_EQ(1, cfg_load());
    // Each value is cut to its own capacity, 42, 7, 5 or 12 characters here and 20 for a phone
    // name or number. Use RTS/CTS and more keeps its first 12, the last of them a blank.
    EXPECT_EQ(std::string(42, 'A'), setting_value(SETTING_MODEM_INIT));
    EXPECT_STREQ("1234567", setting_value(SETTING_COM_SPEED));
    EXPECT_STREQ("12345", setting_value(SETTING_MODEM_TIMEOUT));
    EXPECT_STREQ("Use RTS/CTS ", setting_value(SETTING_HWHANDSHAKE));
    EXPECT_EQ(std::string(20, 'A'), phone_entries[0].name);
    EXPECT_STREQ("12345678901234567890", phone_entries[7].number);
}

TEST_F(ConfigTest, LoadChangesOnlyTheKeysItFinds) {
    EXPECT_EQ(0, cfg_load()) << "no file";
    EXPECT_STREQ("9600", setting_value(SETTING_COM_SPEED));
    // The keys count the phone entries from 1 and the array from 0, so phone_name_3 goes to
    // phone_entries[2]. start is a setting in memory but no key of the file, so its line must
    // change nothing.
    write_file("vsmodem.cfg", "com_speed=2400\nphone_name_3=Office\nphone_number_3=555 1234\nstart=x\n");
    EXPECT_EQ(1, cfg_load());
    EXPECT_STREQ("2400", setting_value(SETTING_COM_SPEED));
    EXPECT_STREQ("ATS0=0 Q0 V1", setting_value(SETTING_MODEM_INIT));
    EXPECT_STREQ("Office", phone_entries[2].name);
    EXPECT_STREQ("555 1234", phone_entries[2].number);
    EXPECT_STREQ("", phone_entries[3].name);
    EXPECT_STREQ("** START A VECTOR SIEGE MODEM SESSION **", setting_value(SETTING_START));
}

TEST_F(ConfigTest, SaveThenLoadGivesBackEveryValue) {
    copy_text(setting_value(SETTING_PHONE_NUMBER), "555 1234 [Office]", 43);
    copy_text(setting_value(SETTING_COM_SPEED), "115200", 7);
    copy_text(phone_entries[7].name, "Last", 20);
    ASSERT_EQ(1, cfg_save());
    // Wipes the values from memory, so that the checks below can pass only if the load brought
    // them back from the file.
    settings_defaults();
    ASSERT_EQ(1, cfg_load());
    EXPECT_STREQ("555 1234 [Office]", setting_value(SETTING_PHONE_NUMBER));
    EXPECT_STREQ("115200", setting_value(SETTING_COM_SPEED));
    EXPECT_STREQ("Last", phone_entries[7].name);
}

TEST_F(ConfigTest, ReadOnlyFileIsLeftAsItWas) {
    write_file("vsmodem.cfg", "com_speed=2400\n");
    chmod("vsmodem.cfg", 0444);
    EXPECT_EQ(0, cfg_save());
    EXPECT_EQ("com_speed=2400\n", read_file("vsmodem.cfg"));
    EXPECT_FALSE(file_exists(CFG_NEW_NAME));
}

TEST_F(ConfigTest, FileThatExistsButCannotBeOpenedLeavesTheDefaults) {
    // A directory under the file's name is present but cannot be read as a file. cfg_load gives 1
    // for it and 0 for a missing file, so its result does not tell that settings were read.
    std::filesystem::create_directory("vsmodem.cfg");
    EXPECT_EQ(1, cfg_load());
    EXPECT_STREQ("9600", setting_value(SETTING_COM_SPEED));
    EXPECT_EQ(0, cfg_save());
}

// A disk that fills up after any number of bytes never costs the old file,
// whether it reports the writes that fall short or, as a write-behind cache
// or a network redirector does, reports them done and loses the rest.
TEST_F(ConfigTest, FullDiskAtAnyPointKeepsThePreviousFile) {
    const std::string old_file = "com_speed=2400\r\nmission=Wing mode\r\n";
    copy_text(setting_value(SETTING_COM_SPEED), "57600", 7);
    const long size = 485;  // the default file with a five-digit speed
    for (bool unreported : {false, true}) {
        // Ends at 484, one byte short of the whole file, so every round must fail; 485 is tried
        // after the loop and must succeed.
        for (long space = 0; space < size; space += 1) {
            write_file("vsmodem.cfg", old_file);
            // With losses unreported the result of a write proves nothing, so the save has to
            // notice them in another way before it gives up the old file.
            sim::disk_full_unreported = unreported;
            sim::disk_space = space;
            ASSERT_EQ(0, cfg_save()) << space << (unreported ? " unreported" : "");
            ASSERT_EQ(old_file, read_file("vsmodem.cfg")) << space;
            ASSERT_FALSE(file_exists(CFG_NEW_NAME)) << space;
        }
        sim::disk_space = size;
        EXPECT_EQ(1, cfg_save());
        EXPECT_NE(std::string::npos, read_file("vsmodem.cfg").find("com_speed=57600\r\n"));
    }
}

TEST_F(ConfigTest, CriticalDiskErrorMakesSaveFail) {
    write_file("vsmodem.cfg", "com_speed=2400\n");
    sim::critical_errors = true;
    EXPECT_EQ(0, cfg_save());
    sim::critical_errors = false;
    EXPECT_EQ("com_speed=2400\n", read_file("vsmodem.cfg"));
}

// A save stopped after vsmodem.cfg was removed leaves the complete file as
// vsmodem.new: the next start reads it, and the next save puts it in place.
// A vsmodem.new that a save did not finish is not read.
TEST_F(ConfigTest, CompleteNewFileWithoutConfigurationIsRead) {
    const std::string complete = saved_file_of("2400", "555 0199");
    set_values("2400", "555 0199");
    const std::string values = all_values();

    write_file(CFG_NEW_NAME, complete);
    settings_defaults();
    EXPECT_EQ(1, cfg_load());
    EXPECT_EQ(values, all_values());
    EXPECT_EQ(1, cfg_save());
    EXPECT_EQ(complete, read_file(CFG_FILE_NAME));
    EXPECT_FALSE(file_exists(CFG_NEW_NAME));

    struct Case { const char* what; std::string file; };
    // Near misses of a complete file, which ends each of its lines in CR LF, in a fixed order,
    // with nothing after the last. Taking two bytes off and adding LF removes just the CR. Moving
    // the first line to the end keeps the size, so a check of the size alone would let it through.
    const Case unfinished[] = {
        {"empty", ""},
        {"cut after the first line", complete.substr(0, complete.find('\n') + 1)},
        {"cut before the last LF", complete.substr(0, complete.size() - 1)},
        {"a line without its CR", complete.substr(0, complete.size() - 2) + "\n"},
        {"a byte more", complete + "x"},
        {"lines in another order", complete.substr(complete.find('\n') + 1) + complete.substr(0, complete.find('\n') + 1)},
    };
    for (const Case& c : unfinished) {
        // The save of the round before left a vsmodem.cfg, which would be read in place of the
        // file under test.
        std::filesystem::remove(CFG_FILE_NAME);
        write_file(CFG_NEW_NAME, c.file);
        settings_defaults();
        EXPECT_EQ(0, cfg_load()) << c.what;
        EXPECT_STREQ("9600", setting_value(SETTING_COM_SPEED)) << c.what;
        EXPECT_EQ(1, cfg_save()) << c.what;
        EXPECT_EQ(DEFAULT_FILE, read_file(CFG_FILE_NAME)) << c.what;
        EXPECT_FALSE(file_exists(CFG_NEW_NAME)) << c.what;
    }

    write_file(CFG_FILE_NAME, "com_speed=1200\r\n");
    write_file(CFG_NEW_NAME, complete);
    settings_defaults();
    EXPECT_EQ(1, cfg_load());
    EXPECT_STREQ("1200", setting_value(SETTING_COM_SPEED)) << "vsmodem.cfg comes first";
}

// A vsmodem.new the launcher did not make (a directory, a protected file) is
// left alone: the save goes through the spare name. With neither name free
// the save fails and the old file stays.
TEST_F(ConfigTest, NewNameThatIsNotOursIsLeftAlone) {
    const std::string old_file = "com_speed=2400\r\n";
    struct Case { const char* what; bool directory; bool spare_taken; int16_t result; };
    const Case cases[] = {
        {"vsmodem.new a directory", true, false, 1},
        {"vsmodem.new read-only", false, false, 1},
        {"both names directories", true, true, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(CFG_NEW_NAME);
        std::filesystem::remove_all(CFG_SPARE_NAME);
        write_file(CFG_FILE_NAME, old_file);
        if (c.directory) std::filesystem::create_directory(CFG_NEW_NAME);
        else {
            write_file(CFG_NEW_NAME, "a file of the user's");
            chmod(CFG_NEW_NAME, 0444);
        }
        if (c.spare_taken) std::filesystem::create_directory(CFG_SPARE_NAME);
        settings_defaults();
        EXPECT_EQ(c.result, cfg_save()) << c.what;
        EXPECT_EQ(c.result ? std::string(DEFAULT_FILE) : old_file, read_file(CFG_FILE_NAME)) << c.what;
        EXPECT_EQ(c.directory, std::filesystem::is_directory(CFG_NEW_NAME)) << c.what;
        if (!c.directory) {
            EXPECT_EQ("a file of the user's", read_file(CFG_NEW_NAME)) << c.what;
        }
        // A spare file the save made itself must be gone again, while a directory that was there
        // before must remain.
        EXPECT_EQ(c.spare_taken, file_exists(CFG_SPARE_NAME)) << c.what;
        chmod(CFG_NEW_NAME, 0755);
    }
}

// The machine stops after each DOS call of a save in turn, and starts again:
// the next start reads the old settings or the new ones, never the defaults
// while a complete file exists, and the save after it succeeds.
TEST_F(ConfigTest, StopAfterAnyCallOfASaveLeavesTheOldOrTheNewSettings) {
    const std::string old_file = saved_file_of("2400", "555 0199");
    set_values("2400", "555 0199");
    const std::string old_values = all_values();
    set_values("57600", "555 0142");
    const std::string new_values = all_values();
    settings_defaults();
    const std::string default_values = all_values();

    // old_name is where the old settings lie, null for nowhere; in_the_way is a name taken by a
    // directory, or null.
    struct Start { const char* what; const char* old_name; const char* in_the_way; };
    const Start starts[] = {
        {"an earlier save", CFG_FILE_NAME, nullptr},
        {"an earlier save cut short", CFG_NEW_NAME, nullptr},
        {"no file yet", nullptr, nullptr},
        {"vsmodem.new a directory", CFG_FILE_NAME, CFG_NEW_NAME},
    };
    for (const Start& start : starts) {
        long points = 0;
        // Each round lets one more DOS call through until a save runs to its end, so the number of
        // calls need not be known. stopped starts as true just to enter the first round.
        for (bool stopped = true; stopped; ++points) {
            for (const char* name : {CFG_FILE_NAME, CFG_NEW_NAME, CFG_SPARE_NAME}) std::filesystem::remove_all(name);
            if (start.old_name) write_file(start.old_name, old_file);
            if (start.in_the_way) std::filesystem::create_directory(start.in_the_way);
            set_values("57600", "555 0142");
            sim::power_off_after_dos_calls = points + 1;
            stopped = false;
            try {
                cfg_save();
            } catch (const sim::PowerOff&) {
                stopped = true;
            }

            boot();
            // Clears the new values set above, which would satisfy the check whatever the disk
            // holds.
            settings_defaults();
            cfg_load();
            // Where there was no old file the defaults take its place, since a stop before the new
            // file is complete leaves nothing to read. A mixture of old and new values matches
            // neither string.
            std::set<std::string> allowed = {new_values, start.old_name ? old_values : default_values};
            ASSERT_TRUE(allowed.count(all_values())) << start.what << ", stopped after call " << points + 1;
            if (!stopped) {
                EXPECT_EQ(new_values, all_values()) << start.what;
            }
            // Whatever state the stop left, the next save has to succeed and clear the working
            // names; vsmodem.new stays only where the start made it a directory.
            ASSERT_EQ(1, cfg_save()) << start.what << ", call " << points + 1;
            EXPECT_FALSE(file_exists(CFG_SPARE_NAME)) << start.what << ", call " << points + 1;
            if (!start.in_the_way) {
                EXPECT_FALSE(file_exists(CFG_NEW_NAME)) << start.what << ", call " << points + 1;
            }
        }
        // A guard for the loop itself: if the power-off never came, the first round would end it
        // with points at 1 and nothing tested.
        EXPECT_GT(points, 30) << start.what << ": a save makes a call per line and more";
    }
}

}  // namespace
