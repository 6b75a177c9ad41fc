// Interrupt handlers written in C++.
//
// A handler body receives the interrupted program's registers in an IntFrame
// and may change them; they are restored from the frame on return. The DOS
// build enters each body through an assembly stub that saves every register,
// loads the program's segments, switches to a stack of the stub's own and
// returns with IRET; the host build calls the body when the simulated PC
// delivers the vector. Bodies must not enable interrupts.
#pragma once
#include "platform/cpu.h"

struct IntFrame {
    union { uint32_t eax; uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint32_t ebx; uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint32_t ecx; uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint32_t edx; uint16_t dx; struct { uint8_t dl, dh; }; };
    uint32_t esi, edi, ebp;
    uint16_t ds, es, fs, gs;
    uint16_t flags;
};

typedef void (*IsrBody)(IntFrame& frame);

// For a body that stays hooked while a child program runs (the guards): the
// DOS build keeps it in memory then, below the part of the image that is
// swapped out (platform/dos/com.ld). Such a body touches only its frame and
// what stays in memory too; the DOS link checks that it refers to nothing
// swapped out (mk/resident_check.sh).
#define ISR_RESIDENT __attribute__((section(".text.resident")))

// Each handler the programs install has an entry stub of its own. The DOS
// stubs stay in memory while a child runs, with a stack sized for bodies
// that only change their frame; the stubs (platform/dos/isr.asm) number
// ISR_SLOTS of platform/dos/layout.inc, which the build checks against
// ISR_SLOT_COUNT.
enum IsrSlot : uint8_t {
    ISR_SLOT_CRITICAL_ERROR = 0,  // INT 24h
    ISR_SLOT_CTRL_C = 1,          // INT 23h
    ISR_SLOT_COUNT = 2,
};

// Bind `body` to the stub of `slot` and return the stub's far address, the
// value to store in an interrupt vector.
FarAddr isr_entry(IsrSlot slot, IsrBody body);

// A hardware interrupt handler that needs none of the interrupted program's
// registers: the DOS build enters it through a lean stub of its own that
// saves only what a C++ function may change (EAX, ECX, EDX) and DS, loads the
// program's DS, switches to a stack of its own and calls `body`. When the
// body returns 0 the stub sends `eoi` to the master 8259 and returns with
// IRET. Otherwise it restores everything and calls `chain`, the handler the
// vector held before, as the CPU would have entered it (that handler ends
// the interrupt itself, and may mask the IRQ); when it returns, the stub
// clears bit `irq` of the master 8259's mask again, sends the specific end
// of interrupt of `irq` and returns with IRET. The body runs with interrupts
// disabled and must leave them so. It must use no string instruction, no ES,
// FS or GS (far memory access loads FS) and call nothing: the DOS link checks
// each such body (mk/isr_check.sh). There is one such entry: the COM
// channel's IRQ.
typedef uint8_t (*IrqBody)();
FarAddr irq_entry(IrqBody body, uint8_t eoi, uint8_t irq, FarAddr chain);

// Run the interrupt handler at `handler` once, as the CPU enters one for a
// hardware interrupt, and return when it returns. Called with interrupts
// disabled; they are disabled again afterwards.
void irq_call(FarAddr handler);
