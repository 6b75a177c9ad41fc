// vsmodem.cfg: the default file, the reader's rules, capacities, a read-only
// file and writes that fall short.
#include <sys/stat.h>
#include "settings/config.h"
#include "settings/settings.h"
#include "tests/support/sim_test.h"

namespace {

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
        memset(value, '?', sizeof value);
        if (!cfg_lookup("t.cfg", key, value)) return "<none>";
        return value;
    }
};

TEST_F(ConfigTest, DefaultFileIsExactly27Lines) {
    EXPECT_EQ(1, cfg_save());
    std::string file = read_file("vsmodem.cfg");
    EXPECT_EQ(484u, file.size());
    EXPECT_EQ(DEFAULT_FILE, file);
    EXPECT_FALSE(file_exists(CFG_NEW_NAME));
}

TEST_F(ConfigTest, ReaderRules) {
    struct Case { const char* what; std::string file; const char* key; const char* value; };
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
        {"last line without LF is not read", "com_speed=2400", "com_speed", "<none>"},
        {"prefix of another key", "phone_number_1=5\nphone_number=7\n", "phone_number", "7"},
        {"empty file", "", "com_speed", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, lookup(c.file, c.key)) << c.what;
}

TEST_F(ConfigTest, LookupsAcrossBlockBoundaries) {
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
    std::filesystem::create_directory("vsmodem.cfg");
    EXPECT_EQ(1, cfg_load());
    EXPECT_STREQ("9600", setting_value(SETTING_COM_SPEED));
    EXPECT_EQ(0, cfg_save());
}

// A disk that fills up after any number of bytes never costs the old file.
TEST_F(ConfigTest, ShortWriteAtAnyPointKeepsThePreviousFile) {
    const std::string old_file = "com_speed=2400\r\nmission=Wing mode\r\n";
    copy_text(setting_value(SETTING_COM_SPEED), "57600", 7);
    const long size = 485;  // the default file with a five-digit speed
    for (long space = 0; space < size; space += 1) {
        write_file("vsmodem.cfg", old_file);
        sim::disk_space = space;
        ASSERT_EQ(0, cfg_save()) << space;
        ASSERT_EQ(old_file, read_file("vsmodem.cfg")) << space;
        ASSERT_FALSE(file_exists(CFG_NEW_NAME)) << space;
    }
    sim::disk_space = size;
    EXPECT_EQ(1, cfg_save());
    EXPECT_NE(std::string::npos, read_file("vsmodem.cfg").find("com_speed=57600\r\n"));
}

TEST_F(ConfigTest, CriticalDiskErrorMakesSaveFail) {
    write_file("vsmodem.cfg", "com_speed=2400\n");
    sim::critical_errors = true;
    EXPECT_EQ(0, cfg_save());
    sim::critical_errors = false;
    EXPECT_EQ("com_speed=2400\n", read_file("vsmodem.cfg"));
}

}  // namespace
