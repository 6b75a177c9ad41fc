; cpu_int for the DOS build: load a register block, issue INT n, store the
; registers the service returned.
;
; void dos_intcall(Regs* r, uint32_t vector), called with both arguments on
; the stack (regparm(0)) and a 32-bit return address. The vector number is
; patched into the INT instruction; the jump after the store makes the 386
; fetch the changed byte.

bits 16
%include "c_frame.inc"
%include "layout.inc"  ; the offsets of struct Regs
section .text

global dos_intcall
dos_intcall:
        C_FRAME_ENTER
        ; the arguments lie above the saved registers and the return address
        mov     eax, [esp + C_FRAME_SAVED + 8]
        mov     [cs:.vector], al
        jmp     short .patched
.patched:
        mov     bx, [esp + C_FRAME_SAVED + 4]
        push    bx                      ; keep the block's address for the way back
        mov     ax, [bx + R_AX]
        mov     cx, [bx + R_CX]
        mov     dx, [bx + R_DX]
        mov     si, [bx + R_SI]
        mov     di, [bx + R_DI]
        mov     bp, [bx + R_BP]
        mov     es, [bx + R_ES]
        push    word [bx + R_DS]
        mov     bx, [bx + R_BX]
        pop     ds
        db      0CDh                    ; INT imm8
.vector: db     0
        pushf
        push    ds
        push    bx
        mov     bx, cs                  ; a .COM program: our data segment is CS
        mov     ds, bx
        mov     bx, sp
        mov     bx, [ss:bx + 6]         ; the block's address
        mov     [bx + R_AX], ax
        mov     [bx + R_CX], cx
        mov     [bx + R_DX], dx
        mov     [bx + R_SI], si
        mov     [bx + R_DI], di
        mov     [bx + R_BP], bp
        mov     [bx + R_ES], es
        pop     word [bx + R_BX]
        pop     word [bx + R_DS]
        pop     word [bx + R_FLAGS]
        add     sp, 2
        C_FRAME_RETURN
