// Running a child program on DOS: the parameter block of function 4B00h,
// with the command tail and the two file control blocks that DOS copies
// into the child's PSP placed where DOS keeps them in our own PSP (we have
// no arguments of our own, and use no FCB or DTA there).
//
// While the child runs, the upper part of our image (from __swap_start up to
// the top of the stack: the start-up code, and the code, constants and data
// that only the main line uses) waits in an XMS block when an XMS driver has
// room for it, and our memory block is shrunk to what stays: the PSP, the
// exec call and its way back (exec_call.asm) with what it needs should the
// image not come back (dos_exec_lost), and the Ctrl-C and critical-error
// handlers, which stay hooked, with their stubs' frames and stacks
// (platform/dos/com.ld places them; mk/resident_check.sh checks that they
// refer to nothing above __swap_start). Without XMS the child runs with the
// whole image resident.
#include <stddef.h>
#include <string.h>
#include "platform/bda.h"
#include "platform/dos.h"
#include "platform/exec_return.h"
#include "platform/pic.h"
#include "platform/uart.h"
#include "asm_layout.h"  // generated from platform/dos/layout.inc

namespace {

// An XMS move (function 0Bh): a handle of 0 means conventional memory, whose
// offset is then a real-mode far address.
struct __attribute__((packed)) XmsMove {
    uint32_t length;  // even
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t target_handle;
    uint32_t target_offset;
};
static_assert(sizeof(XmsMove) == 16 && offsetof(XmsMove, target_offset) + 2 == ASM_XMS_TARGET_SEGMENT,
              "the XMS move structure, as exec_call.asm patches it");

// What exec_call.asm needs for the swap; the offsets are named there.
struct __attribute__((packed)) ExecSwap {
    FarAddr entry;         // the XMS driver
    uint16_t handle;       // 0: no swap
    uint16_t resident_paragraphs;
    uint16_t full_paragraphs;
    XmsMove out;
    XmsMove in;
};
static_assert(sizeof(ExecSwap) == ASM_SWAP_SIZE && offsetof(ExecSwap, entry) == ASM_S_ENTRY &&
                  offsetof(ExecSwap, handle) == ASM_S_HANDLE &&
                  offsetof(ExecSwap, resident_paragraphs) == ASM_S_RESIDENT &&
                  offsetof(ExecSwap, full_paragraphs) == ASM_S_FULL && offsetof(ExecSwap, out) == ASM_S_OUT &&
                  offsetof(ExecSwap, in) == ASM_S_IN,
              "ExecSwap as exec_call.asm reads it");
static_assert(sizeof(ExecLost) == ASM_LOST_SIZE && offsetof(ExecLost, uart_base) == ASM_L_BASE &&
                  offsetof(ExecLost, pic_mask) == ASM_L_MASK && offsetof(ExecLost, exit_status) == ASM_L_STATUS &&
                  offsetof(ExecLost, vectors) == ASM_L_VECTORS && sizeof(ExecLostVector) == ASM_L_VECTOR_SIZE &&
                  offsetof(ExecLostVector, number) == 0 && offsetof(ExecLostVector, address) == 1 &&
                  EXEC_LOST_VECTORS == ASM_EXEC_LOST_VECTORS,
              "ExecLost as exec_call.asm reads it");
static_assert(UART_IER == ASM_UART_IER && UART_LCR == ASM_UART_LCR && UART_MCR == ASM_UART_MCR &&
                  UART_LCR_BREAK == ASM_LCR_BREAK && UART_LCR_FRAME == ASM_LCR_FRAME && UART_LCR_DLAB == ASM_LCR_DLAB &&
                  UART_BREAK_TICKS == ASM_BREAK_TICKS && PIC1_DATA == ASM_PIC1_DATA && SEG_BDA == ASM_BDA_SEGMENT &&
                  BDA_TICKS == ASM_BDA_TICKS,
              "the hang-up of exec_call.asm on the registers, bits and times of the C++ side");

}  // namespace

extern "C" __attribute__((regparm(0))) uint32_t dos_exec_call(const char* path, void* params, ExecSwap* swap);
extern "C" __attribute__((regparm(0), noreturn)) void dos_exec_end_lost(const char* text);
extern "C" __attribute__((regparm(0))) uint32_t xms_call(FarAddr entry, uint32_t ax_dx);
extern "C" char __swap_start[], __memory_paragraphs[];

namespace {

enum : uint8_t {
    PARSE_SKIP_SEPARATORS = 0x01,  // AL of function 29h: leading separators are skipped
    XMS_PRESENT = 0x80,            // AL after INT 2Fh AX=4300h
    XMS_ALLOCATE = 0x09,           // DX kilobytes; AX=1 and the handle in DX
    XMS_FREE = 0x0A,               // DX handle
};

enum : uint16_t {
    EXEC_FAILED = 0x0001,    // bits 16 and up of dos_exec_call's result, shifted down
    PATH_SIZE = 80,          // the longest program path DOS takes, with its NUL
    XMS_INSTALLED = 0x4300,  // INT 2Fh functions
    XMS_ENTRY = 0x4310,
};

#define RESIDENT __attribute__((section(".bss.resident")))

struct __attribute__((packed)) ExecParams {
    uint16_t environment;  // 0: the child gets a copy of ours
    FarAddr tail;
    FarAddr fcb1;
    FarAddr fcb2;
};
static_assert(sizeof(ExecParams) == 14, "the parameter block of function 4B00h");

// DOS reads these after our block has been shrunk: they stay resident.
RESIDENT char program[PATH_SIZE];
RESIDENT ExecParams params;
RESIDENT ExecSwap swap;

static_assert(PSP_FCB2 + PSP_FCB_SIZE <= PSP_TAIL && PSP_TAIL + DOS_TAIL_MAX + 2 <= 0x100,
              "the tail and the FCBs fit in the PSP");

FarAddr near_addr(uint16_t offset) { return FarAddr{offset, cpu_data_segment()}; }

// Parse one file name of the tail at `from` into the FCB at `fcb`; returns
// where parsing stopped.
uint16_t parse_name(uint16_t from, uint16_t fcb) {
    far_fill(cpu_data_segment(), fcb, 0, PSP_FCB_SIZE);
    Regs r{};
    r.ah = DOS_FN_PARSE_NAME;
    r.al = PARSE_SKIP_SEPARATORS;
    r.ds = r.es = cpu_data_segment();
    r.si = from;
    r.di = fcb;
    cpu_int(INT_DOS, r);
    return r.si;
}

uint16_t xms_result(uint32_t r) { return (uint16_t)r; }
uint16_t xms_dx(uint32_t r) { return (uint16_t)(r >> 16); }

// Get an XMS block for the swapped part and fill in the moves; false (no
// swap) without an XMS driver or room in it.
bool prepare_swap() {
    swap = ExecSwap{};
    Regs r{};
    r.ax = XMS_INSTALLED;
    cpu_int(INT_MULTIPLEX, r);
    if (r.al != XMS_PRESENT) return false;
    r = Regs{};
    r.ax = XMS_ENTRY;
    cpu_int(INT_MULTIPLEX, r);
    swap.entry = FarAddr{r.bx, r.es};
    uint16_t resident = (uint16_t)((uintptr_t)__swap_start / 16);
    uint16_t full = (uint16_t)(uintptr_t)__memory_paragraphs;
    uint32_t bytes = (uint32_t)(full - resident) * 16;
    uint32_t got = xms_call(swap.entry, (uint32_t)XMS_ALLOCATE << 8 | (uint32_t)((bytes + 1023) / 1024) << 16);
    if (xms_result(got) != 1) return false;
    swap.handle = xms_dx(got);
    swap.resident_paragraphs = resident;
    swap.full_paragraphs = full;
    uint32_t image = (uint32_t)cpu_data_segment() << 16 | (uint16_t)(resident * 16);
    swap.out = XmsMove{bytes, 0, image, swap.handle, 0};
    swap.in = XmsMove{bytes, swap.handle, 0, 0, image};
    return true;
}

void release_swap() {
    if (swap.handle) xms_call(swap.entry, (uint32_t)XMS_FREE << 8 | (uint32_t)swap.handle << 16);
    swap.handle = 0;
}

}  // namespace

RESIDENT ExecLost dos_exec_lost;

void exec_end_lost(ExecLostReason reason) { dos_exec_end_lost(exec_lost_message(reason)); }

int32_t dos_exec(const char* path, const char* tail) {
    // On the stack, which is swapped with the rest of the image (and checked
    // when it comes back); first, while the PSP's tail is free for its use.
    ExecMachine before;
    exec_machine_save(before, cpu_data_segment());
    uint8_t tail_bytes[DOS_TAIL_MAX + 2];
    dos_tail_bytes(tail_bytes, tail);
    far_write(cpu_data_segment(), PSP_TAIL, tail_bytes, (uint16_t)(tail_bytes[0] + 2));
    uint16_t next = parse_name(PSP_TAIL + 1, PSP_FCB1);
    parse_name(next, PSP_FCB2);
    params = ExecParams{0, near_addr(PSP_TAIL), near_addr(PSP_FCB1), near_addr(PSP_FCB2)};
    uint16_t path_length = (uint16_t)strlen(path);
    if (path_length >= PATH_SIZE) {
        dos_last_error = 3;  // path not found
        return -1;
    }
    memcpy(program, path, path_length + 1);
    prepare_swap();
    uint32_t result = dos_exec_call(program, &params, &swap);  // returns with every IRQ masked
    release_swap();
    bool failed = (result >> 16) & EXEC_FAILED;
    uint16_t status = failed ? 0 : exec_return_code(before);
    exec_machine_put_back(before, status);
    // The image came back into another block, as our own could not grow back
    // (the child stayed resident right above it): the way back above is
    // done, and the program ends there, as it has no memory to go on in.
    if (cpu_data_segment() != before.psp) exec_end_lost(EXEC_LOST_IMAGE);
    if (failed) {
        dos_last_error = (uint16_t)result;
        return -1;
    }
    uint16_t first = exec_first_memory_block();
    if (first) {
        ExecMemory memory = exec_memory_check(first, cpu_data_segment(), (uint16_t)(uintptr_t)__memory_paragraphs);
        if (memory != EXEC_MEMORY_KEPT) exec_end_lost(memory == EXEC_MEMORY_BROKEN ? EXEC_LOST_CHAIN : EXEC_LOST_BLOCK);
    }
    return status;
}
