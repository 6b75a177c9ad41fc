; The lean entry stub of the hardware interrupt handler (irq_entry in
; platform/isr.h): the serial IRQ, whose routine runs once per received byte,
; so the entry saves only the registers a C++ function may change (the 386
; ABI keeps EBX, ESI, EDI and EBP) and DS. The interrupted stack may be DOS's
; or the BIOS's, with any upper half of ESP: the body gets a stack of its own
; in the program's segment, addressed with a clean ESP. ES, FS, GS and the
; direction flag are left as they were: the body must use no string
; instructions and none of those segment registers, and call nothing
; (mk/isr_check.sh checks the linked routines at every link).
; Interrupts stay disabled throughout, but for what the chained handler
; does with them. When the body returns 0 in AL the stub
; ends the interrupt with the command irq_entry was given. Otherwise (the
; chained path) it puts every register and the interrupted stack back and
; calls the handler the vector held before, as the CPU enters one, so that
; the other device on the line is served; that handler ends the interrupt
; itself, and may mask the IRQ while doing so (the AT BIOS's default handler
; does, at the end of a chain of DOS's STACKS= code). When it has returned,
; the stub clears the IRQ's bit of the 8259 mask again and sends the
; specific end of interrupt of its IRQ (which ends nothing when the other
; handler has ended it already), then returns with IRET. The call is made
; from the interrupted stack with nothing of the stub's own kept in memory,
; so a handler that enables interrupts and lets the IRQ in again does no
; harm. The driver unhooks it before a child program runs: stub, body and
; data are swapped out with the main line's image then (platform/dos/com.ld).

bits 16
%include "layout.inc"  ; the layout of irq_stack_pointer
section .text.irq progbits alloc exec

IRQ_STACK equ 256

global irq_stub
global irq_body
global irq_eoi
global irq_chain
global irq_unmask
global irq_own_eoi
global irq_stack_pointer

irq_stub:
        push    eax
        push    ecx
        push    edx
        push    ds
        mov     ax, cs
        mov     ds, ax
        mov     [irq_saved_esp], esp
        mov     [irq_saved_ss], ss
        lss     esp, [irq_stack_pointer]
        call    dword [irq_body]
        lss     esp, [irq_saved_esp]
        test    al, al
        jnz     .chain
        mov     al, [irq_eoi]
        out     PIC1_COMMAND, al
        pop     ds
        pop     edx
        pop     ecx
        pop     eax
        iret
.chain:
        pop     ds
        pop     edx
        pop     ecx
        pop     eax
        pushf                           ; IF clear, so that its IRET keeps interrupts off
        call    far [cs:irq_chain]
        push    ax
        in      al, PIC1_DATA
        and     al, [cs:irq_unmask]
        out     PIC1_DATA, al
        mov     al, [cs:irq_own_eoi]
        out     PIC1_COMMAND, al
        pop     ax
        iret

section .data.irq progbits alloc write
alignb 4
irq_stack_pointer:              ; as LSS loads it: the top of the body's stack
irq_sp_esp:
        dd      irq_stack + IRQ_STACK
irq_sp_ss:
        dw      0               ; filled in by irq_entry
irq_sp_end:
; The assembly stops here unless the fields lie where layout.inc says (and
; platform/dos/cpu.cpp checks the C++ struct against layout.inc): one of each
; pair of counts is negative otherwise.
        times   (irq_sp_esp - irq_stack_pointer) - IRQ_SP_ESP db 0
        times   IRQ_SP_ESP - (irq_sp_esp - irq_stack_pointer) db 0
        times   (irq_sp_ss - irq_stack_pointer) - IRQ_SP_SS db 0
        times   IRQ_SP_SS - (irq_sp_ss - irq_stack_pointer) db 0
        times   (irq_sp_end - irq_stack_pointer) - IRQ_SP_SIZE db 0
        times   IRQ_SP_SIZE - (irq_sp_end - irq_stack_pointer) db 0

section .bss.irq nobits alloc write
alignb 4
irq_body:      resd 1
irq_chain:     resd 1           ; the handler found at open: offset, segment
irq_saved_esp: resd 1           ; the interrupted SS:ESP, for LSS
irq_saved_ss:  resw 1
irq_eoi:       resb 1           ; the end-of-interrupt command for port 20h
irq_unmask:    resb 1           ; the 8259 mask ANDed with it: the IRQ's bit clear
irq_own_eoi:   resb 1           ; the specific end of interrupt of the IRQ
alignb 4
irq_stack:     resb IRQ_STACK
