; The lean entry stub of the hardware interrupt handler (irq_entry in
; platform/isr.h): the serial IRQ, whose routine runs once per received byte,
; so the entry saves only the registers a C++ function may change (the 386
; ABI keeps EBX, ESI, EDI and EBP) and DS. The interrupted stack may be DOS's
; or the BIOS's, with any upper half of ESP: the body gets a stack of its own
; in the program's segment, addressed with a clean ESP. ES, FS, GS and the
; direction flag are left as they were: the body must use no string
; instructions and none of those segment registers, and call nothing
; (mk/isr_check.sh checks the linked routines at every link).
; Interrupts stay disabled throughout. The driver unhooks it before a child
; program runs: stub, body and data are swapped out with the main line's
; image then (platform/dos/com.ld).

bits 16
section .text.irq progbits alloc exec

IRQ_STACK equ 256

global irq_stub
global irq_body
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
        pop     ds
        pop     edx
        pop     ecx
        pop     eax
        iret

section .data.irq progbits alloc write
alignb 4
irq_stack_pointer:              ; ESP, then SS: the top of the body's stack
        dd      irq_stack + IRQ_STACK
        dw      0               ; filled in by irq_entry

section .bss.irq nobits alloc write
alignb 4
irq_body:      resd 1
irq_saved_esp: resd 1           ; the interrupted SS:ESP, for LSS
irq_saved_ss:  resw 1
alignb 4
irq_stack:     resb IRQ_STACK
