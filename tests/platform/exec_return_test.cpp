// The way back from a child program: what is put back, and the verdict on
// the parent's memory block over a memory chain built in simulated memory.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include "platform/exec_return.h"
#include "platform/host/sim.h"
#include "platform/pic.h"

namespace {

// The chain below and above the simulated program's PSP, whose block the
// simulated DOS resizes as asked.
constexpr uint16_t PSP = 0x1100, OURS = PSP - 1, FIRST = OURS - 0x10, PARAGRAPHS = 0x20, LAST = PSP + PARAGRAPHS;

void header(uint16_t seg, char kind, uint16_t owner, uint16_t size) {
    far_poke8(seg, 0, (uint8_t)kind);
    far_poke16(seg, 1, owner);
    far_poke16(seg, 3, size);
}

// DOS's own block, ours, and a free last block.
void chain() {
    header(FIRST, 'M', 0x0008, OURS - FIRST - 1);
    header(OURS, 'M', PSP, PARAGRAPHS);
    header(LAST, 'Z', 0, 0x100);
}

TEST(ExecReturn, MemoryBlockVerdicts) {
    struct Case {
        const char* name;
        std::function<void()> child;
        ExecMemory verdict;
        uint16_t owner_after;
    };
    const Case cases[] = {
        {"untouched", [] {}, EXEC_MEMORY_KEPT, PSP},
        {"ours freed: taken back", [] { far_poke16(OURS, 1, 0); }, EXEC_MEMORY_KEPT, PSP},
        {"ours given to another program", [] { far_poke16(OURS, 1, 0x4444); }, EXEC_MEMORY_LOST, 0x4444},
        {"ours shrunk: grown back", [] { header(OURS, 'M', PSP, 0x10); header(PSP + 0x10, 'M', 0, 0x0F); },
         EXEC_MEMORY_KEPT, PSP},
        {"the last header overwritten", [] { far_poke8(LAST, 0, '?'); }, EXEC_MEMORY_BROKEN, PSP},
        {"a header below ours overwritten", [] { far_poke8(FIRST, 0, 0); }, EXEC_MEMORY_BROKEN, PSP},
        {"a size that steps over ours", [] { far_poke16(FIRST, 3, 0x20); header(FIRST + 0x21, 'Z', 0, 0x10); },
         EXEC_MEMORY_BROKEN, PSP},
        {"a chain that runs past 1 MB", [] { header(LAST, 'M', 0, 0xFFF0); }, EXEC_MEMORY_BROKEN, PSP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        chain();
        c.child();
        EXPECT_EQ(c.verdict, exec_memory_check(FIRST, PSP, PARAGRAPHS));
        EXPECT_EQ(c.owner_after, far_peek16(OURS, 1));
    }
}

TEST(ExecReturn, ChangedVectorsAndTheMaskGoBackUnlessTheChildStayedResident) {
    sim::reset();
    port_out8(PIC1_DATA, 0xB8);
    ExecMachine saved;
    exec_machine_save(saved);
    for (uint16_t status : {0x0000, 0x0001, 0x0100, 0x0300}) {
        SCOPED_TRACE(status);
        memcpy(sim::memory, saved.vectors, sizeof saved.vectors);
        dos_set_vector(0x0C, FarAddr{0x0100, 0x2345});
        dos_set_vector(0x1C, FarAddr{0x0200, 0x2345});
        port_out8(PIC1_DATA, 0x00);
        bool resident = status >> 8 == 3;
        EXPECT_EQ(resident ? 0 : 2, exec_machine_put_back(saved, status));
        EXPECT_EQ(resident, memcmp(saved.vectors, sim::memory, sizeof saved.vectors) != 0);
        EXPECT_EQ(0xB8, port_in8(PIC1_DATA));
    }
}

}  // namespace
