// DOS wrappers over the simulated PC.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <filesystem>
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/host/sim.h"

namespace {

// The PSP the simulated DOS reports for the program.
uint16_t psp() {
    // Function 62h returns the PSP segment in BX.
    Regs r{};
    r.ah = 0x62;
    cpu_int(INT_DOS, r);
    return r.bx;
}

TEST(DosCalls, CommandTailIsCutToTheBuffer) {
    sim::reset();
    const char text[] = " /D D:\\";
    uint8_t* tail = sim::at(psp(), 0x80);
    // The tail is a length byte at PSP:80h, then the text from 81h. The count leaves out the
    // closing CR: here it is 7, with the CR at 88h.
    tail[0] = (uint8_t)strlen(text);
    memcpy(tail + 1, text, strlen(text));
    tail[1 + strlen(text)] = '\r';

    char whole[128];
    EXPECT_EQ(strlen(text), dos_command_tail(whole, sizeof whole));
    EXPECT_STREQ(text, whole);

    // Four bytes take three characters and the terminator, so the result is the 3 copied, not the
    // 7 in the tail.
    char small[4];
    memset(small, 'X', sizeof small);
    EXPECT_EQ(3, dos_command_tail(small, sizeof small));
    EXPECT_STREQ(" /D", small);
}

// A run of file calls, each result (and the DOS error of a failure) noted.
std::string file_calls() {
    std::string log;
    auto note = [&](const char* what, long result) {
        log += std::string(what) + "=" + std::to_string(result);
        // A failure reads as name=result/error. The error is taken here, before the next DOS call
        // can replace it.
        if (result < 0) log += "/" + std::to_string(dos_last_error);
        log += " ";
    };
    auto set_read_only = [](const char* name) {
        Regs r{};
        r.ax = 0x4301;
        r.cx = DOS_ATTR_READ_ONLY;
        cpu_int_ptr(INT_DOS, r, NearBuffer{name, (uint16_t)(strlen(name) + 1), BUFFER_IN});
    };
    char buffer[16];
    note("attributes of a missing file", dos_get_attributes("A.TXT"));
    note("open a missing file", dos_open("A.TXT", DOS_OPEN_READ));
    int16_t h = dos_create("a.txt", DOS_ATTR_NORMAL);
    // Only success is noted, because the handle's number may differ between the two kinds of file.
    note("create", h >= 0);
    note("write", dos_write(h, "hello, world", 12));
    dos_close(h);
    h = dos_open("A.TXT", DOS_OPEN_READ_WRITE);
    note("read", dos_read(h, buffer, 5));
    // Writing zero bytes cuts the file at the current position, 5 after the read above, so "hello,
    // world" becomes "hello".
    note("cut there", dos_write(h, "", 0));
    note("close", dos_close(h));
    note("close again", dos_close(h));
    h = dos_open("A.TXT", DOS_OPEN_READ);
    int32_t n = dos_read(h, buffer, sizeof buffer);
    note("read to the end", n);
    log += std::string(buffer, n > 0 ? n : 0) + " ";
    note("read at the end", dos_read(h, buffer, sizeof buffer));
    note("write on a read handle", dos_write(h, "x", 1));
    dos_close(h);
    h = dos_open("A.TXT", DOS_OPEN_WRITE);
    note("read on a write handle", dos_read(h, buffer, 1));
    dos_close(h);
    note("rename", dos_rename("a.txt", "B.TXT"));
    note("rename a missing file", dos_rename("A.TXT", "C.TXT"));
    dos_close(dos_create("C.TXT", DOS_ATTR_NORMAL));
    // B.TXT and C.TXT must both survive this: the steps below use them, and C.TXT has to be still
    // empty for the "abcx" expected at the end.
    note("rename onto a file", dos_rename("B.TXT", "c.txt"));
    set_read_only("B.TXT");
    note("attributes read-only", dos_get_attributes("b.txt") & DOS_ATTR_READ_ONLY);
    note("open read-only for writing", dos_open("B.TXT", DOS_OPEN_WRITE));
    note("create over read-only", dos_create("B.TXT", DOS_ATTR_NORMAL));
    note("delete read-only", dos_delete("B.TXT"));
    h = dos_open("C.TXT", DOS_OPEN_READ_WRITE);
    // Three of the six bytes fit, so C.TXT gets "abc". The next write reports 3 bytes although
    // only "x" fits, which leaves "abcx".
    sim::disk_space = 3;
    note("write on a full disk", dos_write(h, "abcdef", 6));
    sim::disk_full_unreported = true;
    sim::disk_space = 1;
    note("write on a full disk, unreported", dos_write(h, "xyz", 3));
    sim::disk_space = -1;
    dos_close(h);
    h = dos_open("C.TXT", DOS_OPEN_READ);
    n = dos_read(h, buffer, sizeof buffer);
    note("what reached the disk", n);
    log += std::string(buffer, n > 0 ? n : 0) + " ";
    dos_close(h);
    note("delete", dos_delete("c.txt"));
    note("delete again", dos_delete("C.TXT"));
    // This comes last because the flag stays on after the return; the sim::reset before each run
    // gives both the same start.
    sim::critical_errors = true;
    note("open on a drive not ready", dos_open("B.TXT", DOS_OPEN_READ));
    return log;
}

// Files held in memory give the answers host files give, for every call the
// programs make on files.
TEST(DosCalls, FilesInMemoryAnswerAsHostFilesDo) {
    char pattern[] = "/tmp/dos-calls-XXXXXX";
    std::filesystem::path directory = mkdtemp(pattern), old = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    sim::reset();
    std::string host = file_calls();
    // The run leaves B.TXT read-only. Its name is relative, so this has to come before the current
    // directory changes back.
    std::filesystem::permissions("B.TXT", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(directory);

    sim::reset();
    sim::files_in_memory = true;
    std::string memory = file_calls();
    // These globals outlive the test; left set, they would make later tests in the process look
    // for their files in memory.
    sim::files_in_memory = false;
    sim::memory_files.clear();

    EXPECT_EQ(host, memory);
    // Equal logs would also come from two runs that fail alike, so two stretches are checked
    // against known results.
    EXPECT_NE(std::string::npos, host.find("read to the end=5 hello ")) << host;
    EXPECT_NE(std::string::npos, host.find("write on a full disk, unreported=3 what reached the disk=4 abcx ")) << host;
}

}  // namespace
