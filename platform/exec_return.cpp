// The way back from a child program (platform/exec_return.h).
#include "platform/exec_return.h"
#include <string.h>
#include "platform/pic.h"

namespace {

enum : uint8_t {
    MCB_MIDDLE = 'M',   // a memory block header's signature: more blocks follow
    MCB_LAST = 'Z',     // the last block
    TYPE_RESIDENT = 3,  // termination type of a child that stayed resident
};

enum : uint16_t {
    MCB_OWNER = 1,    // the owner's PSP; 0: free
    MCB_SIZE = 3,     // paragraphs after the header
    MCB_FREE = 0,
};

// As function 09h writes them: a line of its own, ended by '$'.
const char* const LOST_MESSAGES[] = {
    "\r\nNot enough memory to return from the game\r\n$",                            // EXEC_LOST_IMAGE
    "\r\nThe game freed or shrank the memory of the program that started it\r\n$",  // EXEC_LOST_BLOCK
    "\r\nThe game damaged the DOS memory chain\r\n$",                                // EXEC_LOST_CHAIN
};

}  // namespace

void exec_machine_save(ExecMachine& saved) {
    cpu_cli();
    far_read(0, 0, saved.vectors, VECTOR_TABLE_SIZE);
    saved.pic_mask = port_in8(PIC1_DATA);
    cpu_sti();
}

uint16_t exec_machine_put_back(const ExecMachine& saved, uint16_t status) {
    uint16_t put_back = 0;
    cpu_cli();
    if (status >> 8 != TYPE_RESIDENT) {
        uint8_t now[4];
        for (uint16_t v = 0; v < VECTOR_COUNT; ++v) {
            far_read(0, (uint16_t)(v * 4), now, sizeof now);
            if (memcmp(now, &saved.vectors[v * 4], sizeof now) == 0) continue;
            far_write(0, (uint16_t)(v * 4), &saved.vectors[v * 4], sizeof now);
            ++put_back;
        }
    }
    port_out8(PIC1_DATA, saved.pic_mask);
    cpu_sti();
    return put_back;
}

uint16_t exec_return_code(const ExecMachine& saved) {
    const uint16_t at = INT_DOS * 4;
    uint8_t left[4];
    cpu_cli();
    far_read(0, at, left, sizeof left);
    far_write(0, at, &saved.vectors[at], sizeof left);
    cpu_sti();
    Regs r{};
    r.ah = DOS_FN_RETURN_CODE;
    cpu_int(INT_DOS, r);
    if (r.ax >> 8 == TYPE_RESIDENT) {
        cpu_cli();
        far_write(0, at, left, sizeof left);
        cpu_sti();
    }
    return r.ax;
}

uint16_t exec_first_memory_block() {
    // The function sets no flag: a DOS without it leaves ES:BX as they
    // were given, 0.
    Regs r{};
    r.ah = DOS_FN_LIST_OF_LISTS;
    cpu_int(INT_DOS, r);
    if (r.es == 0) return 0;
    return far_peek16(r.es, (uint16_t)(r.bx - 2));
}

ExecMemory exec_memory_check(uint16_t first_block, uint16_t psp, uint16_t paragraphs) {
    uint16_t ours = (uint16_t)(psp - 1);
    bool found = false;
    // Each step goes up by at least one paragraph, and a step that wraps
    // past 1 MB is a broken chain: the walk ends.
    for (uint16_t block = first_block;;) {
        uint8_t kind = far_peek8(block, 0);
        if (kind != MCB_MIDDLE && kind != MCB_LAST) return EXEC_MEMORY_BROKEN;
        found = found || block == ours;
        if (kind == MCB_LAST) break;
        uint16_t next = (uint16_t)(block + far_peek16(block, MCB_SIZE) + 1);
        if (next <= block) return EXEC_MEMORY_BROKEN;
        block = next;
    }
    if (!found) return EXEC_MEMORY_BROKEN;
    uint16_t owner = far_peek16(ours, MCB_OWNER);
    if (owner == MCB_FREE) far_poke16(ours, MCB_OWNER, psp);
    else if (owner != psp) return EXEC_MEMORY_LOST;
    if (far_peek16(ours, MCB_SIZE) == paragraphs) return EXEC_MEMORY_KEPT;
    Regs r{};
    r.ah = DOS_FN_RESIZE;
    r.es = psp;
    r.bx = paragraphs;
    cpu_int(INT_DOS, r);
    return (r.flags & CPU_FLAG_CARRY) ? EXEC_MEMORY_LOST : EXEC_MEMORY_KEPT;
}

const char* exec_lost_message(ExecLostReason reason) { return LOST_MESSAGES[reason]; }

