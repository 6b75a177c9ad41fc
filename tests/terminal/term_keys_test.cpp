// The terminal front end's keys on a pseudo-terminal: what common terminals
// send for each key reaches the program as its BIOS keystroke, whatever
// terminal TERM names.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TERM_KEYLOG
#error "TERM_KEYLOG names the key log program"
#endif

namespace {

struct Typed {
    const char* bytes;
    uint16_t bios;  // 0: nothing reaches the program
};

// Each is written on its own, as a person types: the next is written only once
// the program has logged this one (see run_keylog).
const Typed KEYS[] = {
    {"\033[A", 0x4800}, {"\033OB", 0x5000}, {"\033[D", 0x4B00}, {"\033OC", 0x4D00},
    {"\033[1~", 0x4700}, {"\033[H", 0x4700}, {"\033OH", 0x4700}, {"\033[7~", 0x4700},
    {"\033[4~", 0x4F00}, {"\033[F", 0x4F00}, {"\033OF", 0x4F00}, {"\033[8~", 0x4F00},
    {"\033[3~", 0x5300}, {"\033[2~", 0x5200}, {"\033[5~", 0x4900}, {"\033[6~", 0x5100},
    {"\033OP", 0x3B00}, {"\033[11~", 0x3B00}, {"\033OS", 0x3E00}, {"\033[14~", 0x3E00},
    {"\033[15~", 0x3F00}, {"\033[17~", 0x4000}, {"\033[21~", 0x4400}, {"\033[Z", 0x0F00},
    {"\033OM", 0x1C0D}, {"\r", 0x1C0D}, {"\t", 0x0F09}, {"\177", 0x0E08}, {"\010", 0x0E08},
    {"\033", 0x011B}, {"\033x", 0x2D00}, {"\033[", 0x1A00},
    {"\033[99~", 0}, {"\033[1;5X", 0},  // sequences nothing names are dropped whole
    {"a", 0x1E61},
};

constexpr int ACK_WAIT_MS = 10000;  // at most, for the program to log a key (or to be ready)
constexpr int ACK_POLL_MS = 2;

// The lines of the log so far.
std::vector<std::string> read_log(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the log has `count` lines; false if it did not get them in time.
bool wait_for_lines(const char* path, size_t count) {
    for (int waited = 0; waited < ACK_WAIT_MS; waited += ACK_POLL_MS) {
        if (read_log(path).size() >= count) return true;
        usleep(ACK_POLL_MS * 1000);
    }
    return false;
}

// Types KEYS into term_keylog on a pseudo-terminal under TERM=term and returns
// the words it logged. A key's end is decided by the bytes themselves or, for
// ESC and ESC [, by nothing more coming within the front end's wait: so each
// key that gives a word is followed by a wait until the program has logged it,
// and the next key's bytes never arrive while this one is read, however busy
// the machine is. A key that gives nothing ends with its own last byte.
std::vector<std::string> run_keylog(const char* term) {
    char log_pattern[] = "/tmp/term-keys-XXXXXX";
    int fd = mkstemp(log_pattern);
    close(fd);
    int master;
    winsize size{25, 80, 0, 0};
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        setenv("TERM", term, 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(TERM_KEYLOG, TERM_KEYLOG, log_pattern, (char*)nullptr);
        _exit(127);
    }
    // Whatever the front end draws is read and thrown away, so it never blocks.
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buffer[4096];
        while (!done && read(master, buffer, sizeof buffer) > 0) {
        }
    });
    size_t lines = 1;  // "ready"
    bool in_step = wait_for_lines(log_pattern, lines);
    for (const Typed& k : KEYS) {
        if (!in_step) break;
        (void)!write(master, k.bytes, strlen(k.bytes));
        if (k.bios) in_step = wait_for_lines(log_pattern, ++lines);
    }
    EXPECT_TRUE(in_step) << "TERM=" << term << ": the program logged no line " << lines << " in time";
    (void)!write(master, "q", 1);
    int status = 0;
    for (int waited = 0; waited < 50 && waitpid(child, &status, WNOHANG) == 0; ++waited) usleep(100 * 1000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    done = true;
    close(master);
    drain.join();
    std::vector<std::string> logged = read_log(log_pattern);
    unlink(log_pattern);
    if (!logged.empty() && logged[0] == "ready") logged.erase(logged.begin());
    return logged;
}

TEST(TerminalKeys, CommonSequencesReachTheProgramWhateverTermSays) {
    std::vector<std::string> expected;
    for (const Typed& k : KEYS)
        if (k.bios) {
            char word[8];
            snprintf(word, sizeof word, "%04X", k.bios);
            expected.push_back(word);
        }
    expected.push_back("1071");  // the q that ends the log
    for (const char* term : {"vt100", "xterm-256color", "screen", "linux"}) {
        std::vector<std::string> got = run_keylog(term);
        EXPECT_EQ(expected, got) << "TERM=" << term;
    }
}

}  // namespace
