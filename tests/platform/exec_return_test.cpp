// The way back from a child program: what is put back, and the verdict on
// the parent's memory block over a memory chain built in simulated memory.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include "platform/exec_return.h"
#include "platform/host/sim.h"
#include "platform/host/pit.h"
#include "platform/pic.h"
#include "tests/support/sim_test.h"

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

TEST(ExecReturn, ChangedVectorsGoBackUnlessTheyPointIntoMemoryAnotherProgramHolds) {
    // Above ours: a resident program's block, then the free rest.
    constexpr uint16_t HELD = LAST, HELD_OWNER = 0x4444, FREE = HELD + 0x41;
    struct Case {
        const char* name;
        FarAddr target;
        std::function<void()> chain_change;
        bool put_back;
    };
    const Case cases[] = {
        {"into a free block", {0x0010, FREE + 1}, [] {}, true},
        {"into our own area", {0x0100, PSP}, [] {}, true},
        {"into our own area, with our block freed", {0x0100, PSP}, [] { far_poke16(OURS, 1, 0); }, true},
        {"into a block a resident program holds", {0x0100, HELD + 1}, [] {}, false},
        {"at the start of that block, as segment:offset of another form", {0x0010, HELD}, [] {}, false},
        {"into the ROM, outside the chain", {0xFF53, 0xF000}, [] {}, true},
        {"into a held block of a broken chain", {0x0100, HELD + 1}, [] { far_poke8(HELD, 0, '?'); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::reset();
        header(FIRST, 'M', 0x0008, OURS - FIRST - 1);
        header(OURS, 'M', PSP, PARAGRAPHS);
        header(HELD, 'M', HELD_OWNER, 0x40);
        header(FREE, 'Z', 0, 0x100);
        ExecMachine saved;
        exec_machine_save(saved, PSP);
        saved.first_block = FIRST;  // the simulated DOS has no function 52h
        c.chain_change();
        dos_set_vector(0x10, c.target);
        dos_set_vector(0xFF, c.target);
        // INT 21h too: the exit status is asked through DOS's own, and the
        // child's hook goes back in only where the same rule keeps it.
        dos_set_vector(0x21, c.target);
        exec_return_code(saved);
        EXPECT_EQ(c.put_back, memcmp(&saved.vectors[0x21 * 4], &sim::memory[0x21 * 4], 4) == 0);
        EXPECT_EQ(c.put_back ? 2 : 0, exec_machine_put_back(saved, 0x0000));
        EXPECT_EQ(c.put_back, memcmp(saved.vectors, sim::memory, sizeof saved.vectors) == 0);
    }
}

TEST(ExecReturn, WithoutTheChainChangedVectorsGoBackUnlessTheChildStayedResident) {
    for (uint16_t status : {0x0000, 0x0001, 0x0100, 0x0300}) {
        SCOPED_TRACE(status);
        sim::reset();
        ExecMachine saved;
        exec_machine_save(saved, PSP);
        ASSERT_EQ(0, saved.first_block);
        dos_set_vector(0x0C, FarAddr{0x0100, 0x2345});
        dos_set_vector(0x1C, FarAddr{0x0200, 0x2345});
        bool resident = status >> 8 == 3;
        EXPECT_EQ(resident ? 0 : 2, exec_machine_put_back(saved, status));
        EXPECT_EQ(resident, memcmp(saved.vectors, sim::memory, sizeof saved.vectors) != 0);
    }
}

TEST(ExecReturn, TheMaskSpeakerDriveAndDirectoryGoBack) {
    sim::reset();
    pit_sim::install(PIT_COUNTS_PER_MS);
    port_out8(PIC1_DATA, 0xB8);
    ExecMachine saved;
    exec_machine_save(saved, PSP);
    // The child: every IRQ on, the speaker sounding, another drive and folder.
    port_out8(PIC1_DATA, 0x00);
    port_out8(PORT_SYSTEM_CONTROL, SYSTEM_SPEAKER_BITS);
    dos_change_drive_and_folder(3, "\\GAME\\DATA");
    ASSERT_EQ("GAME\\DATA", sim::current_directory);
    exec_machine_put_back(saved, 0);
    EXPECT_EQ(0xB8, port_in8(PIC1_DATA));
    EXPECT_FALSE(pit_sim::speaker_on());
    EXPECT_EQ(2, sim::current_drive);
    EXPECT_EQ("", sim::current_directory);
}

}  // namespace
