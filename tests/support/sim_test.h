// A test fixture over the simulated PC: a fresh machine and an empty current
// directory of its own for every test, keys queued by KeyCode, the screens the
// program showed each time it waited for a key, and a failure for every write
// outside the screen.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>
#include "platform/cpu.h"
#include "platform/dos_services.h"
#include "platform/host/sim.h"

// What a child program does that changes the current drive (0: A) and
// folder: DOS functions 0Eh and 3Bh.
inline void dos_change_drive_and_folder(uint8_t drive, const char* path) {
    Regs r{};
    r.ah = DOS_FN_SELECT_DRIVE;
    r.dl = drive;
    cpu_int(INT_DOS, r);
    r = Regs{};
    r.ah = DOS_FN_CHANGE_DIRECTORY;
    cpu_int_ptr(INT_DOS, r, NearBuffer{path, (uint16_t)(strlen(path) + 1), BUFFER_IN});
}

struct ScreenShot {
    int columns = 0, rows = 0;
    std::vector<uint8_t> chars, attrs;
    int cursor_column = 0, cursor_row = 0;

    static ScreenShot take() {
        ScreenShot s;
        s.columns = sim::columns();
        s.rows = sim::rows();
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.columns; ++c) {
                s.chars.push_back(sim::cell_char(c, r));
                s.attrs.push_back(sim::cell_attr(c, r));
            }
        s.cursor_column = sim::cursor_column();
        s.cursor_row = sim::cursor_row();
        return s;
    }
    uint8_t ch(int c, int r) const { return chars[r * columns + c]; }
    uint8_t attr(int c, int r) const { return attrs[r * columns + c]; }
    std::string row(int r) const { return std::string(chars.begin() + r * columns, chars.begin() + (r + 1) * columns); }
};

class SimTest : public ::testing::Test {
protected:
    sim::MachineConfig machine;  // change before calling boot() to get another screen

    void SetUp() override {
        char pattern[] = "/tmp/vsmodem-test-XXXXXX";
        directory_ = mkdtemp(pattern);
        old_directory_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
        boot();
    }

    void TearDown() override {
        std::filesystem::current_path(old_directory_);
        std::error_code ignored;
        // read-only files must become writable again to be removed
        for (auto& e : std::filesystem::recursive_directory_iterator(directory_, ignored))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(directory_, ignored);
        for (auto& v : sim::violations) ADD_FAILURE() << "simulated PC: " << v;
    }

    // A fresh machine with the current `machine` settings.
    void boot() {
        sim::reset(machine);
        screens.clear();
        sim::on_key_wait = [this] {
            screens.push_back(ScreenShot::take());
            if (!script_.empty()) {
                sim::key_push_code(script_.front());
                script_.erase(script_.begin());
            }
        };
    }

    // Keys the program gets one at a time, each when it waits for a key; the
    // screen is recorded before each is delivered.
    void keys(std::initializer_list<int16_t> codes) { script_.insert(script_.end(), codes); }

    std::string row(int r) const { return sim::row_text(r); }

    // Text of `length` cells from (column, row).
    std::string text_at(int column, int r, size_t length) const { return row(r).substr(column, length); }

    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool file_exists(const std::string& name) { return std::filesystem::exists(name); }

    std::vector<ScreenShot> screens;  // one per key wait

private:
    std::filesystem::path directory_, old_directory_;
    std::vector<int16_t> script_;
};
