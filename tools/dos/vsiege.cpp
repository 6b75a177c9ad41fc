// VSIEGE.COM, the stand-in game of the DOS tests (tools/vsiege/standin.h).
//
// Before anything else it grows its memory block to a whole 64 KB segment,
// fills it above its own stack with HLT instructions and shrinks the block
// back, as a game overwrites the memory it was given: whatever the launcher
// left there and still relied on would hang the machine instead of running
// by luck.
#include "platform/cpu.h"
#include "platform/dos.h"
#include "tools/vsiege/standin.h"

extern "C" char __stack_top[], __memory_paragraphs[];
extern "C" __attribute__((regparm(0))) uint32_t xms_call(FarAddr entry, uint32_t ax_dx);

namespace {

enum : uint8_t { OPCODE_HLT = 0xF4 };
enum : uint16_t { SEGMENT_PARAGRAPHS = 0x1000 };

// Resize our block (ES = our segment); the paragraphs it has afterwards.
uint16_t resize(uint16_t paragraphs) {
    Regs r{};
    r.ah = DOS_FN_RESIZE;
    r.es = cpu_data_segment();
    r.bx = paragraphs;
    cpu_int(INT_DOS, r);
    if (!(r.flags & CPU_FLAG_CARRY)) return paragraphs;
    uint16_t most = r.bx;  // the most DOS could give
    r = Regs{};
    r.ah = DOS_FN_RESIZE;
    r.es = cpu_data_segment();
    r.bx = most;
    cpu_int(INT_DOS, r);
    return (r.flags & CPU_FLAG_CARRY) ? (uint16_t)(uintptr_t)__memory_paragraphs : most;
}

void overwrite_free_memory() {
    uint16_t own = (uint16_t)(uintptr_t)__memory_paragraphs;
    uint32_t end = (uint32_t)resize(SEGMENT_PARAGRAPHS) * 16;
    uint16_t top = (uint16_t)(uintptr_t)__stack_top;
    if (end > top) far_fill(cpu_data_segment(), top, OPCODE_HLT, (uint16_t)(end - top));
    resize(own);
}

enum : uint8_t {
    XMS_PRESENT = 0x80,
    XMS_ALLOCATE = 0x09,   // DX kilobytes; AX=1 and the handle in DX
    XMS_FREE = 0x0A,       // DX handle
    XMS_MOVE = 0x0B,       // DS:SI the move record
    XMS_HANDLE_INFO = 0x0E,  // DX handle; DX its size in KB
};
enum : uint16_t { XMS_INSTALLED = 0x4300, XMS_ENTRY = 0x4310 };

struct __attribute__((packed)) XmsMove {
    uint32_t length;
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t target_handle;
    uint32_t target_offset;
};

// DS:SI for a move: xms_call passes AX and DX only, so SI is set here.
uint16_t xms_move(FarAddr entry, const XmsMove* move) {
    uint16_t ax;
    asm volatile("lcallw *%1" : "=a"(ax) : "m"(entry), "a"((uint16_t)(XMS_MOVE << 8)), "S"(move) : "bx", "dx", "memory");
    return ax;
}

}  // namespace

void standin_free_parent_xms(uint16_t offset, bool refill) {
    Regs r{};
    r.ax = XMS_INSTALLED;
    cpu_int(INT_MULTIPLEX, r);
    if (r.al != XMS_PRESENT) return;
    r = Regs{};
    r.ax = XMS_ENTRY;
    cpu_int(INT_MULTIPLEX, r);
    FarAddr entry{r.bx, r.es};
    uint16_t parent = far_peek16(cpu_data_segment(), PSP_PARENT);
    uint16_t handle = far_peek16(parent, offset);
    uint32_t info = xms_call(entry, (uint32_t)XMS_HANDLE_INFO << 8 | (uint32_t)handle << 16);
    if ((uint16_t)info != 1) return;
    uint16_t kb = (uint16_t)(info >> 16);
    xms_call(entry, (uint32_t)XMS_FREE << 8 | (uint32_t)handle << 16);
    if (!refill) return;
    uint32_t got = xms_call(entry, (uint32_t)XMS_ALLOCATE << 8 | (uint32_t)kb << 16);
    if ((uint16_t)got != 1) return;
    // Our own image, as far as it goes, over its start.
    XmsMove move{0x8000, 0, (uint32_t)cpu_data_segment() << 16, (uint16_t)(got >> 16), 0};
    xms_move(entry, &move);
}

int main() {
    overwrite_free_memory();
    static char tail[DOS_TAIL_MAX + 2];
    dos_command_tail(tail, sizeof tail);
    return standin_game(tail);
}
