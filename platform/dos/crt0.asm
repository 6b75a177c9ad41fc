; Start-up code of the .COM programs.
;
; DOS loads the image at CS:0100h with CS = DS = ES = SS = the PSP segment and
; gives the program the largest free memory block. This code checks that the
; block holds image and stack, takes its own stack, clears .bss, shrinks the
; block to what the program uses (so that a child program can be run), runs
; the C++ constructors and calls main; main's result is the exit status.

bits 16
; Only the entry at 0100h comes first; the start-up code itself lies in the
; part of the image that is swapped out while a child runs (platform/dos/com.ld).
section .text.start progbits alloc exec
global _start
_start:
        jmp     start

section .text

extern main
extern __bss_start, __bss_end, __stack_top, __memory_paragraphs
extern __resident_bss_start, __resident_bss_end
extern __init_array_start, __init_array_end

start:
        cld
        ; PSP:0002 holds the segment just past the memory block DOS gave us.
        mov     ax, [2]
        mov     bx, cs
        sub     ax, bx
        cmp     ax, __memory_paragraphs
        jb      .no_memory

        ; Our own stack at the top of the image; gcc addresses the stack
        ; through ESP, so its upper half must be zero.
        mov     esp, __stack_top

        ; Clear both parts of .bss, the one that stays in memory while a
        ; child runs and the one above __swap_start (ES = DS = our segment,
        ; direction flag clear).
        xor     al, al
        mov     di, __resident_bss_start
        mov     cx, __resident_bss_end
        sub     cx, di
        rep     stosb
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        rep     stosb

        ; Shrink the memory block to image plus stack (ES = PSP).
        mov     bx, __memory_paragraphs
        mov     ah, 4Ah
        int     21h

        ; Constructors of static objects.
        mov     si, __init_array_start
.next_constructor:
        cmp     si, __init_array_end
        jae     .constructors_done
        push    si
        mov     eax, [si]
        call    eax
        pop     si
        add     si, 4
        jmp     .next_constructor
.constructors_done:

        call    dword main
        mov     ah, 4Ch                 ; exit with AL = main's result
        int     21h

; Both programs end every failure with exit status 1.
.no_memory:
        mov     dx, no_memory_text
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

section .rodata
no_memory_text: db "Not enough memory", 13, 10, "$"
