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

}  // namespace

int main() {
    overwrite_free_memory();
    static char tail[DOS_TAIL_MAX + 2];
    dos_command_tail(tail, sizeof tail);
    return standin_game(tail);
}
