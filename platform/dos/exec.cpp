// Running a child program on DOS: the parameter block of function 4B00h in
// our own segment, with the command tail and the two file control blocks
// that DOS copies into the child's PSP.
#include <string.h>
#include "platform/dos.h"

extern "C" __attribute__((regparm(0))) uint32_t dos_exec_call(const char* path, void* params);

namespace {

enum : uint8_t {
    DOS_FN_PARSE_NAME = 0x29,
    DOS_FN_RETURN_CODE = 0x4D,
    PARSE_SKIP_SEPARATORS = 0x01,  // AL of function 29h: leading separators are skipped
};

enum : uint16_t {
    EXEC_FAILED = 0x0001,    // bit 16 of dos_exec_call's result, shifted down
    FCB_SIZE = 37,           // an unopened file control block with its record fields
};

struct __attribute__((packed)) ExecParams {
    uint16_t environment;  // 0: the child gets a copy of ours
    FarAddr tail;
    FarAddr fcb1;
    FarAddr fcb2;
};
static_assert(sizeof(ExecParams) == 14, "the parameter block of function 4B00h");

uint8_t tail_bytes[DOS_TAIL_MAX + 2];  // length byte, text, CR
uint8_t fcb1[FCB_SIZE];
uint8_t fcb2[FCB_SIZE];
ExecParams params;

FarAddr near_addr(const void* p) { return FarAddr{(uint16_t)(uintptr_t)p, cpu_data_segment()}; }

// Parse one file name of the tail at `from` into `fcb`; returns where parsing stopped.
uint16_t parse_name(uint16_t from, uint8_t* fcb) {
    memset(fcb, 0, FCB_SIZE);
    Regs r{};
    r.ah = DOS_FN_PARSE_NAME;
    r.al = PARSE_SKIP_SEPARATORS;
    r.ds = r.es = cpu_data_segment();
    r.si = from;
    r.di = (uint16_t)(uintptr_t)fcb;
    cpu_int(INT_DOS, r);
    return r.si;
}

}  // namespace

int32_t dos_exec(const char* path, const char* tail) {
    uint16_t length = (uint16_t)strlen(tail);
    if (length > DOS_TAIL_MAX) length = DOS_TAIL_MAX;
    tail_bytes[0] = (uint8_t)length;
    memcpy(tail_bytes + 1, tail, length);
    tail_bytes[1 + length] = '\r';
    uint16_t next = parse_name((uint16_t)(uintptr_t)(tail_bytes + 1), fcb1);
    parse_name(next, fcb2);
    params = ExecParams{0, near_addr(tail_bytes), near_addr(fcb1), near_addr(fcb2)};
    uint32_t result = dos_exec_call(path, &params);
    if ((result >> 16) & EXEC_FAILED) {
        dos_last_error = (uint16_t)result;
        return -1;
    }
    Regs r{};
    r.ah = DOS_FN_RETURN_CODE;
    cpu_int(INT_DOS, r);
    return r.ax;
}
