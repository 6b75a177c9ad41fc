// A small program for testing the DOS harness itself: it reads keys through
// the BIOS until ESC, printing each as its BIOS word and the ticks since the
// previous one, then ends with the exit status given on its command line.
//
//   KEYECHO status        wait for each key in INT 16h AH=00h
//   KEYECHO status /P     poll with INT 16h AH=01h, as a busy screen does
#include <string.h>
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/pc_keys.h"

namespace {

enum : uint16_t {
    POLL_LIMIT_TICKS = 182,  // a polling run gives up after about 10 s without a key
};
enum : uint8_t { STATUS_POLL_TIMEOUT = 254 };

bool key_waiting() {
    Regs r{};
    r.ah = KEYBOARD_PEEK;
    cpu_int(INT_KEYBOARD, r);
    return !(r.flags & CPU_FLAG_ZERO);
}

uint16_t read_key() {
    Regs r{};
    r.ah = KEYBOARD_READ;
    cpu_int(INT_KEYBOARD, r);
    return r.ax;
}

}  // namespace

int main() {
    char tail[128];
    dos_command_tail(tail, 127);
    uint32_t status = 0;
    const char* p = tail;
    while (*p == ' ') ++p;
    while (*p >= '0' && *p <= '9') status = status * 10 + (uint32_t)(*p++ - '0');
    bool poll = strchr(tail, '/') && (strchr(tail, 'P') || strchr(tail, 'p'));

    stdout_printf("ready\n");
    uint32_t last = bda_dword(BDA_TICKS);
    for (;;) {
        if (poll) {
            while (!key_waiting()) {
                if (bda_dword(BDA_TICKS) - last > POLL_LIMIT_TICKS) {
                    stdout_printf("no key\n");
                    return STATUS_POLL_TIMEOUT;
                }
            }
        }
        uint16_t key = read_key();
        uint32_t now = bda_dword(BDA_TICKS);
        stdout_printf("key %04X after %lu\n", key, (unsigned long)(now - last));
        last = now;
        if (key == BIOS_KEY_ESC) break;
    }
    return (int)(status & 0xFF);
}
