// Processor services of the DOS build: inline I/O and far-memory access, and
// the interrupt thunk in intcall.asm.
//
// Far memory is reached through FS, loaded inside each asm block: gcc assumes
// DS = ES = SS and never uses FS itself. Bulk copies and fills address with
// 16-bit registers, so they wrap within the segment as real-mode code does.
#include <stddef.h>
#include "platform/cpu.h"
#include "platform/isr.h"
#include "platform/pic.h"
#include "asm_layout.h"  // generated from platform/dos/layout.inc

// The layouts the assembly relies on, as platform/dos/layout.inc gives them:
// each field where the assembly reads it and exactly as wide as the space up
// to the next one (a field made narrower or wider behind padding would keep
// every offset and the size).
#define ASM_FIELD(type, field, at, end) (offsetof(type, field) == (at) && sizeof(type::field) == (end) - (at))
static_assert(sizeof(Regs) == ASM_REGS_SIZE && ASM_FIELD(Regs, ax, ASM_R_AX, ASM_R_BX) &&
                  ASM_FIELD(Regs, bx, ASM_R_BX, ASM_R_CX) && ASM_FIELD(Regs, cx, ASM_R_CX, ASM_R_DX) &&
                  ASM_FIELD(Regs, dx, ASM_R_DX, ASM_R_SI) && ASM_FIELD(Regs, si, ASM_R_SI, ASM_R_DI) &&
                  ASM_FIELD(Regs, di, ASM_R_DI, ASM_R_BP) && ASM_FIELD(Regs, bp, ASM_R_BP, ASM_R_DS) &&
                  ASM_FIELD(Regs, ds, ASM_R_DS, ASM_R_ES) && ASM_FIELD(Regs, es, ASM_R_ES, ASM_R_FLAGS) &&
                  ASM_FIELD(Regs, flags, ASM_R_FLAGS, ASM_REGS_SIZE),
              "struct Regs as intcall.asm reads and writes it");
static_assert(sizeof(IntFrame) == ASM_FRAME_SIZE && ASM_FIELD(IntFrame, eax, ASM_F_EAX, ASM_F_EBX) &&
                  ASM_FIELD(IntFrame, ebx, ASM_F_EBX, ASM_F_ECX) && ASM_FIELD(IntFrame, ecx, ASM_F_ECX, ASM_F_EDX) &&
                  ASM_FIELD(IntFrame, edx, ASM_F_EDX, ASM_F_ESI) && ASM_FIELD(IntFrame, esi, ASM_F_ESI, ASM_F_EDI) &&
                  ASM_FIELD(IntFrame, edi, ASM_F_EDI, ASM_F_EBP) && ASM_FIELD(IntFrame, ebp, ASM_F_EBP, ASM_F_DS) &&
                  ASM_FIELD(IntFrame, ds, ASM_F_DS, ASM_F_ES) && ASM_FIELD(IntFrame, es, ASM_F_ES, ASM_F_FS) &&
                  ASM_FIELD(IntFrame, fs, ASM_F_FS, ASM_F_GS) && ASM_FIELD(IntFrame, gs, ASM_F_GS, ASM_F_FLAGS) &&
                  ASM_FIELD(IntFrame, flags, ASM_F_FLAGS, ASM_F_END),
              "struct IntFrame as the isr.asm stubs fill it");
static_assert(ISR_SLOT_COUNT == ASM_ISR_SLOTS, "one isr.asm stub for each IsrSlot");

extern "C" __attribute__((regparm(0))) void dos_intcall(Regs* r, uint32_t vector);
extern "C" const uint16_t isr_stub_table[ISR_SLOT_COUNT];
static_assert(sizeof isr_stub_table[0] == ASM_STUB_ENTRY_SIZE, "isr.asm's isr_stub_table entries");
extern "C" IsrBody isr_body_table[ISR_SLOT_COUNT];
extern "C" void irq_stub();
extern "C" IrqBody irq_body;
extern "C" uint8_t irq_eoi;
extern "C" FarAddr irq_chain;
extern "C" uint8_t irq_unmask;
extern "C" uint8_t irq_own_eoi;
struct IrqStackPointer {  // as LSS loads it
    uint32_t esp;
    uint16_t ss;
} __attribute__((packed));
static_assert(sizeof(IrqStackPointer) == ASM_IRQ_SP_SIZE && ASM_FIELD(IrqStackPointer, esp, ASM_IRQ_SP_ESP, ASM_IRQ_SP_SS) &&
                  ASM_FIELD(IrqStackPointer, ss, ASM_IRQ_SP_SS, ASM_IRQ_SP_SIZE),
              "irq.asm's irq_stack_pointer");
extern "C" IrqStackPointer irq_stack_pointer;

void cpu_int(uint8_t vector, Regs& r) { dos_intcall(&r, vector); }

uint16_t cpu_data_segment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// Near data is already addressable from DS and ES: point the registers at it.
void cpu_int_ptr(uint8_t vector, Regs& r, NearBuffer ds_dx, NearBuffer es_di) {
    uint16_t ds = cpu_data_segment();
    if (ds_dx.data) {
        r.ds = ds;
        r.dx = (uint16_t)(uintptr_t)ds_dx.data;
    }
    if (es_di.data) {
        r.es = ds;
        r.di = (uint16_t)(uintptr_t)es_di.data;
    }
    dos_intcall(&r, vector);
}

uint8_t far_peek8(uint16_t seg, uint16_t off) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return value;
}

uint16_t far_peek16(uint16_t seg, uint16_t off) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return value;
}

uint32_t far_peek32(uint16_t seg, uint16_t off) {
    uint32_t value;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return value;
}

void far_poke8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)"
                 :
                 : "r"(seg), "r"((uint32_t)off), "q"(value)
                 : "memory");
}

void far_poke16(uint16_t seg, uint16_t off, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
                 :
                 : "r"(seg), "r"((uint32_t)off), "r"(value)
                 : "memory");
}

void far_read(uint16_t seg, uint16_t off, void* dst, uint16_t count) {
    uint16_t d = (uint16_t)(uintptr_t)dst;
    uint16_t o = off;
    asm volatile("movw %w3, %%fs\n"
                 "1:\tjcxz 2f\n\t"
                 "movb %%fs:(%%si), %%al\n\t"
                 "movb %%al, (%%di)\n\t"
                 "incw %%si\n\tincw %%di\n\tdecw %%cx\n\tjmp 1b\n"
                 "2:"
                 : "+S"(o), "+D"(d), "+c"(count)
                 : "r"(seg)
                 : "eax", "memory");
}

void far_write(uint16_t seg, uint16_t off, const void* src, uint16_t count) {
    uint16_t s = (uint16_t)(uintptr_t)src;
    uint16_t o = off;
    asm volatile("movw %w3, %%fs\n"
                 "1:\tjcxz 2f\n\t"
                 "movb (%%si), %%al\n\t"
                 "movb %%al, %%fs:(%%di)\n\t"
                 "incw %%si\n\tincw %%di\n\tdecw %%cx\n\tjmp 1b\n"
                 "2:"
                 : "+S"(s), "+D"(o), "+c"(count)
                 : "r"(seg)
                 : "eax", "memory");
}

void far_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
    uint16_t o = off;
    asm volatile("movw %w2, %%fs\n"
                 "1:\tjcxz 2f\n\t"
                 "movb %b3, %%fs:(%%di)\n\t"
                 "incw %%di\n\tdecw %%cx\n\tjmp 1b\n"
                 "2:"
                 : "+D"(o), "+c"(count)
                 : "r"(seg), "q"(value)
                 : "memory");
}

FarAddr isr_entry(IsrSlot slot, IsrBody body) {
    isr_body_table[slot] = body;
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return FarAddr{isr_stub_table[slot], cs};
}

FarAddr irq_entry(IrqBody body, uint8_t eoi, uint8_t irq, FarAddr chain) {
    irq_body = body;
    irq_eoi = eoi;
    irq_chain = chain;
    irq_unmask = (uint8_t)~(1u << irq);
    irq_own_eoi = (uint8_t)(PIC_EOI_SPECIFIC | irq);
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    irq_stack_pointer.ss = cs;
    return FarAddr{(uint16_t)(uintptr_t)irq_stub, cs};
}

// The handler returns with IRET, which takes the flags pushed here.
void irq_call(FarAddr handler) {
    static FarAddr target;  // a memory operand for the far call
    target = handler;
    asm volatile("pushfw\n\tcli\n\tlcallw *%0\n\tcli" : : "m"(target)
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");  // another program's handler may use 32-bit registers
}
