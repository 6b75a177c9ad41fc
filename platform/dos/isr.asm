; Entry stubs for interrupt handlers written in C++ (platform/isr.h).
;
; Each slot has a frame, a body address, a stack and a saved SS:ESP of its
; own, all in the code segment, which in a .COM program is also the data
; segment. A stub saves every register into its frame, loads DS and ES with
; the program's segment, switches to its own stack with the full ESP, clears
; the direction flag and calls the body with the frame's address (regparm(3):
; in EAX). On return it restores every register from the frame, which the
; body may have changed, and returns with IRET. Interrupts stay disabled
; unless the body enables them, which it must not do.
;
; The slots are those of enum IsrSlot (platform/isr.h): ISR_SLOTS of
; layout.inc, which the build checks against ISR_SLOT_COUNT; the stubs, the
; table and the slot data below are made ISR_SLOTS times. Their bodies (the
; guards) only set a register in the frame, so a slot's stack holds the
; body's return address and what the body pushes: 4 bytes measured
; (bench/resident_size.sh), and STUB_STACK leaves 28 more for a body that
; saves a few registers. The slots stay in memory while the game runs, so
; what they do not need goes to the exec call's stack (exec_call.asm).

bits 16
%include "layout.inc"  ; the offsets of struct IntFrame, ISR_SLOTS
section .text.isr progbits alloc exec

STUB_STACK equ 32

global isr_stub_table
global isr_body_table

%macro STUB 1
isr_stub_%1:
        mov     [cs:frame_%1 + F_EAX], eax
        mov     [cs:frame_%1 + F_EBX], ebx
        mov     [cs:frame_%1 + F_ECX], ecx
        mov     [cs:frame_%1 + F_EDX], edx
        mov     [cs:frame_%1 + F_ESI], esi
        mov     [cs:frame_%1 + F_EDI], edi
        mov     [cs:frame_%1 + F_EBP], ebp
        mov     [cs:frame_%1 + F_DS], ds
        mov     [cs:frame_%1 + F_ES], es
        mov     [cs:frame_%1 + F_FS], fs
        mov     [cs:frame_%1 + F_GS], gs
        mov     bp, sp
        mov     ax, [ss:bp + 4]         ; FLAGS pushed by the interrupt
        mov     [cs:frame_%1 + F_FLAGS], ax
        mov     [cs:saved_sp_%1], esp
        mov     [cs:saved_ss_%1], ss
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     esp, stack_%1 + STUB_STACK
        cld
        mov     eax, frame_%1
        call    dword [isr_body_table + 4 * %1]
        mov     ss, [cs:saved_ss_%1]
        mov     esp, [cs:saved_sp_%1]
        mov     bp, sp
        mov     ax, [cs:frame_%1 + F_FLAGS]
        mov     [ss:bp + 4], ax         ; flags as the body left them, for IRET
        mov     eax, [cs:frame_%1 + F_EAX]
        mov     ebx, [cs:frame_%1 + F_EBX]
        mov     ecx, [cs:frame_%1 + F_ECX]
        mov     edx, [cs:frame_%1 + F_EDX]
        mov     esi, [cs:frame_%1 + F_ESI]
        mov     edi, [cs:frame_%1 + F_EDI]
        mov     ebp, [cs:frame_%1 + F_EBP]
        mov     es, [cs:frame_%1 + F_ES]
        mov     fs, [cs:frame_%1 + F_FS]
        mov     gs, [cs:frame_%1 + F_GS]
        mov     ds, [cs:frame_%1 + F_DS]
        iret
%endmacro

%assign slot 0
%rep ISR_SLOTS
STUB slot
%assign slot slot + 1
%endrep

isr_stub_table:
%assign slot 0
%rep ISR_SLOTS
        dw      isr_stub_ %+ slot
%assign slot slot + 1
%endrep
isr_stub_table_end:
; The assembly stops here unless the table holds ISR_SLOTS entries of
; STUB_ENTRY_SIZE bytes (platform/dos/cpu.cpp checks the C++ declaration
; against the same number): one of the two counts is negative otherwise.
        times   (isr_stub_table_end - isr_stub_table) - ISR_SLOTS * STUB_ENTRY_SIZE db 0
        times   ISR_SLOTS * STUB_ENTRY_SIZE - (isr_stub_table_end - isr_stub_table) db 0

section .bss.isr nobits alloc write
alignb 4
isr_body_table: resd ISR_SLOTS
%macro SLOT_DATA 1
frame_%1:    resb FRAME_SIZE
alignb 4
saved_sp_%1: resd 1
saved_ss_%1: resw 1
alignb 4
stack_%1:    resb STUB_STACK
%endmacro
%assign slot 0
%rep ISR_SLOTS
SLOT_DATA slot
%assign slot slot + 1
%endrep
