; Load and execute a program and wait for it (INT 21h AX=4B00h), with the
; upper part of our own image swapped out to extended memory meanwhile.
;
; uint32_t dos_exec_call(const char* path, void* params, ExecSwap* swap),
; regparm(0). DS:DX = path, ES:BX = the parameter block, both in our
; segment and below the swapped part. Old DOS versions return from this call
; with every register but CS:IP changed, and a child may leave the upper half
; of ESP set, so SS:ESP are kept in the code segment and put back whole.
;
; With a swap (its XMS handle nonzero), the part from __swap_start to the top
; of the stack (most of our code among it) is copied to the XMS block, the
; call runs on a small stack of its own below that part, and the memory block
; is shrunk to what stays; this code is part of what stays, and so it refers
; to nothing above __swap_start (mk/resident_check.sh checks the link); after
; the call the block grows back and the part is copied home. A checksum of
; the part, taken on the small stack just before it goes out, is compared
; once it is home and before any of it runs: a child may have freed our XMS
; block, or taken it and filled it again.
;
; When the block cannot grow back (the child stayed resident right above
; it, as a rule), the image comes back into a new block of its size, after a
; copy of the part that stayed, is checked the same way, and the call
; returns into it there (CS, DS, ES and SS its segment): dos_exec runs its
; whole way back (platform/exec_return.h: the vectors by its rule, the
; 8259s, the timer, the drive and directory), then ends the program as
; dos_exec_lost says (platform/dos.h), as it does when the image is home but
; its memory block or the memory chain is not. The new block is our PSP's,
; which DOS frees at that end. When there is no memory for that block, or
; the copy cannot be read back or is not the one that went out, nothing of
; the swapped part can be trusted, the table of vectors saved before the
; child among it: the XMS block is freed, and the program ends as
; dos_exec_lost says at once, with a message that names which: the 8259's
; mask put back, the serial line hung up, the vectors of its list put back,
; the message, its exit status.
;
; Whatever the child left enabled, no interrupt runs between its end and
; dos_exec's putting back of the vectors and the mask: at the return every
; IRQ is masked and the UART's interrupts are switched off at the port. The
; lost path's end is not that way back: it unmasks (the mask as saved) for
; its break, which is timed in ticks but bounded by port reads, so that a
; timer the child stopped or took over cannot hold the break on for ever,
; and then puts back only the vectors of its list.
;
; Returns AX of the exec call, with bit 16 set when DOS reported a failure
; (carry), and bit 17 set when the swap-out failed and the call ran unswapped.

bits 16
%include "c_frame.inc"
%include "layout.inc"       ; the structures' offsets, the UART's registers
; All of this stays in memory while the child runs (platform/dos/com.ld).
section .text.resident progbits alloc exec

; The small stack holds two words of ours, the return address and flags of
; DOS's and the XMS driver's calls and whatever the interrupts that come
; meanwhile push: 23 bytes measured in DOSBox with a timer hook running
; (bench/resident_size.sh). EXEC_STACK leaves the rest for what a real
; machine adds: DOS saving the caller's registers on its stack, the XMS
; driver's own use, and nested hardware interrupt handlers and the programs
; chained to them (under a V86 memory manager, or with DOS's STACKS=0,0,
; they all run on this stack); 192 bytes keep the part that stays within
; 2,048 bytes.
EXEC_STACK  equ 192

; Onto the small stack, whatever SS:ESP hold (DOS may return from the exec
; call with them changed).
%macro SMALL_STACK 0
        cli
        mov     ax, cs
        mov     ss, ax
        mov     esp, exec_stack + EXEC_STACK
        sti
%endmacro

extern dos_exec_lost

global dos_exec_call
dos_exec_call:
        C_FRAME_ENTER
        ; arguments after 4 dwords, 4 words and the 32-bit return address
        mov     dx, [esp + C_FRAME_SAVED + 4]
        mov     bx, [esp + C_FRAME_SAVED + 8]
        mov     si, [esp + C_FRAME_SAVED + 12]
        mov     [cs:swap], si
        mov     ax, ds
        mov     es, ax
        mov     [cs:saved_esp], esp
        mov     [cs:saved_ss], ss
        mov     byte [cs:swapped], 0
        cmp     word [si + S_HANDLE], 0
        je      .exec

        ; Swap out on the small stack: from the image's checksum to the end
        ; of its copy nothing may write into it (an interrupt that came
        ; meanwhile would push onto our own stack, which is part of it).
        mov     eax, [si + S_ENTRY]
        mov     [cs:xms_entry], eax
        SMALL_STACK
        push    dx
        push    bx
        call    image_sum
        mov     [cs:sum_out], ax
        mov     si, [cs:swap]
        lea     si, [si + S_OUT]
        mov     ah, 0Bh                 ; move extended memory block
        call    far [cs:xms_entry]
        pop     bx
        pop     dx
        cmp     ax, 1
        je      .swapped_out
        cli                             ; not swapped: run as we are
        mov     ss, [cs:saved_ss]
        mov     esp, [cs:saved_esp]
        sti
        jmp     .exec
.swapped_out:
        mov     byte [cs:swapped], 1
        push    bx
        mov     si, [cs:swap]
        mov     bx, [si + S_RESIDENT]
        mov     ax, cs                  ; a .COM program: our block starts at CS (the PSP)
        mov     es, ax
        mov     ah, 4Ah                 ; resize our memory block
        int     21h
        pop     bx
        mov     ax, ds
        mov     es, ax

.exec:
        mov     ax, 4B00h
        int     21h
        ; Result first, without the stack: while swapped, our own stack is
        ; still in the XMS block.
        mov     [cs:result], ax
        setc    [cs:result + 2]         ; carry: DOS did not run the program
        ; Before anything else runs: no interrupt the child left enabled may
        ; reach a handler in its freed memory (the image coming back from
        ; XMS lands on it). The UART's interrupts go off at the port: IER 0
        ; holds its IRQ line low, and OUT2 stays on, so that the line does
        ; not float up and leave a request that would reach whatever handler
        ; is on the vector once the mask is back (DTR and RTS stay, for the
        ; hang-up). Every IRQ is masked; dos_exec puts the vectors and the
        ; 8259's mask back once the image is home.
        cli
        mov     al, 0FFh
        out     PIC1_DATA, al
        mov     dx, [cs:dos_exec_lost + L_BASE]
        test    dx, dx
        jz      .quiet
        add     dx, UART_LCR
        in      al, dx
        and     al, ~LCR_DLAB           ; so that IER is reached
        out     dx, al
        sub     dx, UART_LCR - UART_IER
        xor     al, al
        out     dx, al
.quiet:
        cmp     byte [cs:swapped], 0
        jne     .swap_in
        mov     ss, [cs:saved_ss]
        mov     esp, [cs:saved_esp]
        sti
        mov     si, [cs:swap]
        cmp     word [cs:si + S_HANDLE], 0
        je      .done
        or      byte [cs:result + 2], 2     ; the swap-out failed: ran unswapped
        jmp     .done

.swap_in:
        ; Back on the small stack until ours is home again.
        SMALL_STACK
        mov     ds, ax
        mov     es, ax
        mov     si, [cs:swap]
        mov     bx, [si + S_FULL]
        push    bx
        mov     ah, 4Ah
        int     21h
        pop     bx
        mov     ax, cs                  ; the segment the image comes back to
        jnc     .bring_in
        ; Our block cannot grow back: the child stayed resident right above
        ; it. The image comes back into a block of its size elsewhere, after
        ; a copy of the part that stayed, and dos_exec runs its whole way
        ; back there (the table of vectors saved before the child is in the
        ; image) before it ends the program as dos_exec_lost says. The new
        ; block is our PSP's: DOS frees it at that end.
        mov     ah, 48h                 ; allocate memory
        int     21h
        mov     dx, lost_text
        jc      .lost_with
        mov     es, ax
        mov     cx, [si + S_RESIDENT]
        shl     cx, 3                   ; paragraphs to words
        push    si
        xor     si, si
        xor     di, di
        cld
        rep     movsw
        pop     si
.bring_in:
        mov     [si + S_IN + XMS_TARGET_SEGMENT], ax
        push    ax
        lea     si, [si + S_IN]
        mov     ah, 0Bh
        call    far [cs:xms_entry]
        pop     ds                      ; the image's segment from here on
        mov     dx, copy_text
        cmp     ax, 1
        jne     .lost_with
        ; Nothing of the image runs before it is known to be the one that
        ; went out: the game may have freed our XMS block, or taken and
        ; filled it again.
        call    image_sum
        cmp     ax, [cs:sum_out]
        jne     end_lost                ; not freed: the handle may be another program's by now
        ; Into the image, wherever it came back: our stack is in it, and the
        ; DS and ES that go back to the caller are its segment.
        cli
        push    ds
        pop     ss
        mov     esp, [cs:saved_esp]
        sti
        mov     [esp + 4], ds           ; the frame's ES and DS (c_frame.inc)
        mov     [esp + 6], ds
        push    ds
        push    .done
        retf

.done:
        cld
        mov     eax, [cs:result]
        C_FRAME_RETURN

.lost_with:
        push    dx
        mov     si, [cs:swap]
        mov     dx, [si + S_HANDLE]
        mov     ah, 0Ah                 ; free extended memory block
        call    far [cs:xms_entry]
        pop     dx
end_lost:
        push    dx
        mov     bx, dos_exec_lost
        ; The 8259's mask first: the break's length is counted in timer ticks.
        mov     al, [bx + L_MASK]
        out     PIC1_DATA, al
        ; Hang up: a break, then DTR, RTS and OUT2 down.
        mov     dx, [bx + L_BASE]
        test    dx, dx
        jz      .vectors
        add     dx, UART_LCR
        cli
        in      al, dx
        or      al, LCR_BREAK
        out     dx, al
        sti
        call    wait_break
        cli
        in      al, dx
        and     al, LCR_FRAME           ; break off, and DLAB, so that IER is reached
        out     dx, al
        sti
        call    wait_break
        xor     al, al
        sub     dx, UART_LCR - UART_IER
        out     dx, al
        add     dx, UART_MCR - UART_IER
        out     dx, al
.vectors:
        lea     si, [bx + L_VECTORS]
        mov     cx, EXEC_LOST_VECTORS
.vector:
        mov     al, [si]
        test    al, al
        jz      .next_vector
        push    ds
        mov     dx, [si + 1]
        mov     ds, [si + 3]
        mov     ah, 25h                 ; set interrupt vector
        int     21h
        pop     ds
.next_vector:
        add     si, L_VECTOR_SIZE
        loop    .vector
        pop     dx
        mov     ah, 09h
        int     21h
        mov     al, [bx + L_STATUS]
        mov     ah, 4Ch
        int     21h

; void dos_exec_end_lost(const char* text), regparm(0): the same end for
; a way back that the image, once home, finds lost; text ends with '$'.
global dos_exec_end_lost
dos_exec_end_lost:
        mov     dx, [esp + 4]
        jmp     end_lost

; Wait until more than BREAK_TICKS ticks of the BIOS count have passed (a
; count that goes back at midnight ends the wait early), or BREAK_READS
; reads of the port at DX, whichever comes first: a timer the game left
; stopped, or a timer handler of its own that does not chain to the BIOS,
; cannot make the wait last for ever. A read of an ISA port takes about a
; microsecond, so the bound is longer than the break on a real machine;
; an emulator that reads ports faster ends a break it cannot time sooner.
BREAK_READS equ 40000h
wait_break:
        push    es
        mov     ax, BDA_SEGMENT
        mov     es, ax
        mov     cx, [es:BDA_TICKS]
        mov     edi, BREAK_READS
.tick:
        in      al, dx
        dec     edi
        jz      .waited
        mov     ax, [es:BDA_TICKS]
        sub     ax, cx
        cmp     ax, BREAK_TICKS
        jbe     .tick
.waited:
        pop     es
        ret

; AX = the checksum of the swapped part of the image in DS (our segment):
; its words added, the sum rotated left by one before each.
image_sum:
        mov     si, [cs:swap]
        mov     cx, [si + S_FULL]
        mov     si, [si + S_RESIDENT]
        sub     cx, si
        shl     cx, 3                   ; paragraphs to words
        shl     si, 4
        xor     ax, ax
.word:
        rol     ax, 1
        add     ax, [si]
        add     si, 2
        loop    .word
        ret

saved_esp: dd 0
saved_ss:  dw 0
xms_entry: dd 0
result:    dd 0                 ; AX, then the failure bits
swap:      dw 0
sum_out:   dw 0                 ; the image's checksum at the swap-out
swapped:   db 0
global exec_lost_image_text, exec_lost_copy_text
exec_lost_image_text:
lost_text: db 13, 10, "Not enough memory to return from the game", 13, 10, "$"
exec_lost_copy_text:
copy_text: db 13, 10, "The game damaged the copy of VSMODEM kept in extended memory", 13, 10, "$"

section .bss.resident nobits alloc write
alignb 4
exec_stack: resb EXEC_STACK

; Used before and after the exec call only: with the swapped code.
section .text

; uint32_t xms_call(uint32_t entry, uint32_t ax_dx), regparm(0): a call of
; the XMS driver at entry (offset, then segment) with AX in the low and DX in
; the high half of ax_dx; returns AX in the low half and DX in the high half.
global xms_call
xms_call:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     eax, [esp + 16 + 4]
        mov     [cs:xms_entry], eax
        mov     eax, [esp + 16 + 8]
        mov     edx, eax
        shr     edx, 16
        call    far [cs:xms_entry]
        shl     edx, 16
        movzx   eax, ax
        or      eax, edx
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        o32 ret
