// The way back from a child program (platform/exec_return.h).
#include "platform/exec_return.h"
#include <string.h>
#include "platform/bda.h"
#include "platform/pic.h"
#include "platform/pit.h"

namespace {

enum : uint8_t {
    TYPE_RESIDENT = 3,  // termination type of a child that stayed resident
};

enum : uint16_t {
    // Channel 0's count sampled over one BIOS tick at most this often: a
    // bound for a timer that does not tick.
    PIT_SAMPLES = 0xC000,
    PIT_FULL_COUNT = 0xFF00,  // a highest count from here on is the BIOS's 65536, written as 0
    PIT_RELOAD_TOLERANCE = 64,
};

// As function 09h writes them: a line of its own, ended by '$'. The two
// that the DOS build's resident part prints itself are its own.
const char* const LOST_MESSAGES[] = {
    exec_lost_image_text,                                                             // EXEC_LOST_IMAGE
    "\r\nThe game freed or shrank the memory of the program that started it\r\n$",  // EXEC_LOST_BLOCK
    "\r\nThe game damaged the DOS memory chain\r\n$",                                // EXEC_LOST_CHAIN
    exec_lost_copy_text,                                                              // EXEC_LOST_COPY
};
static_assert(sizeof LOST_MESSAGES / sizeof LOST_MESSAGES[0] == EXEC_LOST_COPY + 1, "a message for each reason");

// Channel 0's count now (latched, low byte first), with interrupts off so
// that no timer handler's own latch splits the two reads; 0 stands for
// 65536. The timer interrupt must be on when it is called.
uint16_t pit0_count() {
    cpu_cli();
    port_out8(PIT_COMMAND, PIT_SELECT_CHANNEL0 | PIT_LATCH);
    uint8_t low = port_in8(PIT_CHANNEL0);
    uint16_t count = (uint16_t)(low | port_in8(PIT_CHANNEL0) << 8);
    cpu_sti();
    return count;
}

uint8_t pit0_status() {
    port_out8(PIT_COMMAND, PIT_READ_BACK_STATUS0);
    return port_in8(PIT_CHANNEL0);
}

// Channel 0's reload value, as the highest count seen from one BIOS tick to
// the next (made even: mode 3 counts in twos), 0 for 65536. Both waits are
// bounded by PIT_SAMPLES latched reads, which take the bus's time on any
// CPU (longer than a tick), so that the sampling starts at a tick on a fast
// machine too, and a timer that does not tick ends them. A count of 0 is
// passed over: an emulated counter reads it at the end of each half-period,
// whatever its reload, and a real one only when its reload is 65536, which
// then reads from FFFEh down anyway.
uint16_t pit0_reload() {
    uint16_t tick = bda_word(BDA_TICKS);
    for (uint16_t n = 0; bda_word(BDA_TICKS) == tick && n < PIT_SAMPLES; ++n) pit0_count();
    tick = bda_word(BDA_TICKS);
    uint16_t highest = 0;
    for (uint16_t n = 0; bda_word(BDA_TICKS) == tick && n < PIT_SAMPLES; ++n) {
        uint16_t count = pit0_count();
        if (count > highest) highest = count;
    }
    if (highest == 0 || highest >= PIT_FULL_COUNT) return 0;
    return (uint16_t)((highest + 1) & ~1u);
}

// Every IRQ a controller has in service ended, highest priority first.
void end_in_service(uint16_t command, uint8_t in_service) {
    for (uint8_t irq = 0; irq < 8; ++irq)
        if (in_service & (1u << irq)) port_out8(command, (uint8_t)(PIC_EOI_SPECIFIC | irq));
}

uint8_t read_in_service(uint16_t command) {
    port_out8(command, PIC_READ_ISR);
    uint8_t isr = port_in8(command);
    port_out8(command, PIC_READ_IRR);
    return isr;
}

void save_directory(ExecMachine& saved) {
    Regs r{};
    r.ah = DOS_FN_CURRENT_DRIVE;
    cpu_int(INT_DOS, r);
    saved.drive = r.al;
    // Into the PSP's command tail (free before and after a child runs), read
    // out from there: the function writes at DS:SI.
    r = Regs{};
    r.ah = DOS_FN_CURRENT_DIRECTORY;
    r.dl = 0;  // the current drive
    r.ds = cpu_data_segment();
    r.si = PSP_TAIL;
    cpu_int(INT_DOS, r);
    saved.directory[0] = '\\';
    if (r.flags & CPU_FLAG_CARRY) saved.directory[1] = '\0';
    else far_read(cpu_data_segment(), PSP_TAIL, &saved.directory[1], DIRECTORY_SIZE - 1);
    saved.directory[DIRECTORY_SIZE - 1] = '\0';
}

void put_back_directory(const ExecMachine& saved) {
    Regs r{};
    r.ah = DOS_FN_SELECT_DRIVE;
    r.dl = saved.drive;
    cpu_int(INT_DOS, r);
    r = Regs{};
    r.ah = DOS_FN_CHANGE_DIRECTORY;
    cpu_int_ptr(INT_DOS, r, NearBuffer{saved.directory, (uint16_t)(strlen(saved.directory) + 1), BUFFER_IN});
}

// Channel 0 programmed again, with the settings and the rate saved, when
// the child left another mode or rate (its read-back status, and the count
// measured over a tick: a timer in one-shot mode, or stopped, shows in
// the first). Needs the timer interrupt back.
void put_back_timer(const ExecMachine& saved) {
    uint8_t status = pit0_status();
    // Apart by at most the tolerance, either way (0 stands for 65536).
    bool same_rate = (uint16_t)(pit0_reload() - saved.pit_reload + PIT_RELOAD_TOLERANCE) <= 2 * PIT_RELOAD_TOLERANCE;
    if (((status ^ saved.pit_status) & PIT_STATUS_SETTINGS) == 0 && same_rate) return;
    cpu_cli();
    port_out8(PIT_COMMAND, (uint8_t)(PIT_SELECT_CHANNEL0 | PIT_ACCESS_LOW_HIGH | (saved.pit_status & PIT_STATUS_MODE)));
    port_out8(PIT_CHANNEL0, (uint8_t)saved.pit_reload);
    port_out8(PIT_CHANNEL0, (uint8_t)(saved.pit_reload >> 8));
    cpu_sti();
}

}  // namespace

void exec_machine_save(ExecMachine& saved, uint16_t psp) {
    save_directory(saved);
    saved.first_block = exec_first_memory_block();
    saved.psp = psp;
    saved.pit_reload = pit0_reload();
    cpu_cli();
    far_read(0, 0, saved.vectors, VECTOR_TABLE_SIZE);
    saved.pic_mask = port_in8(PIC1_DATA);
    saved.pic2_mask = port_in8(PIC2_DATA);
    saved.system_control = port_in8(PORT_SYSTEM_CONTROL);
    saved.pit_status = pit0_status();
    cpu_sti();
}

bool exec_target_held(const ExecMachine& saved, FarAddr target) {
    // A broken chain, or no chain, shows nothing held.
    return saved.first_block && dos_memory_holder_in(saved.first_block, saved.psp, target) == DOS_HELD_BY_OTHER;
}

uint16_t exec_machine_put_back(const ExecMachine& saved, uint16_t status) {
    uint16_t put_back = 0;
    bool resident = status >> 8 == TYPE_RESIDENT;
    cpu_cli();
    for (uint16_t v = 0; v < VECTOR_COUNT; ++v) {
        FarAddr now;
        far_read(0, (uint16_t)(v * 4), &now, sizeof now);
        if (memcmp(&now, &saved.vectors[v * 4], sizeof now) == 0) continue;
        // Our own area is ours again by now, or free (exec_memory_check takes
        // it back). Without the chain, a child that stayed resident keeps them all.
        if (saved.first_block ? exec_target_held(saved, now) : resident) continue;
        far_write(0, (uint16_t)(v * 4), &saved.vectors[v * 4], sizeof now);
        ++put_back;
    }
    // The slave's IRQs come through the master's cascade input: the slave first.
    end_in_service(PIC2_COMMAND, read_in_service(PIC2_COMMAND));
    end_in_service(PIC1_COMMAND, read_in_service(PIC1_COMMAND));
    port_out8(PIC2_DATA, saved.pic2_mask);
    port_out8(PIC1_DATA, saved.pic_mask);
    uint8_t control = port_in8(PORT_SYSTEM_CONTROL);
    port_out8(PORT_SYSTEM_CONTROL,
              (uint8_t)((control & ~SYSTEM_SPEAKER_BITS) | (saved.system_control & SYSTEM_SPEAKER_BITS)));
    cpu_sti();
    put_back_timer(saved);
    put_back_directory(saved);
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
    // Back only into memory a program still holds (a resident program's
    // hook); into freed memory it would lead nowhere until the put-back.
    FarAddr target;
    memcpy(&target, left, sizeof target);
    if (exec_target_held(saved, target) || (!saved.first_block && r.ax >> 8 == TYPE_RESIDENT)) {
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

