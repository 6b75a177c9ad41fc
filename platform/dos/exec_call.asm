; Load and execute a program and wait for it (INT 21h AX=4B00h).
;
; uint32_t dos_exec_call(const char* path, void* params), regparm(0): DS:DX
; = path, ES:BX = the parameter block, both in our segment. Old DOS versions
; return from this call with every register but CS:IP changed, and a child
; may leave the upper half of ESP set, so SS:ESP are kept in the code
; segment and put back whole before anything touches the stack. Returns AX,
; with bit 16 set when DOS reported a failure (carry).

bits 16
section .text

global dos_exec_call
dos_exec_call:
        push    ebp
        push    ebx
        push    esi
        push    edi
        push    ds
        push    es
        push    fs
        push    gs
        ; arguments after 4 dwords, 4 words and the 32-bit return address
        mov     dx, [esp + 24 + 4]
        mov     bx, [esp + 24 + 8]
        mov     ax, ds
        mov     es, ax
        mov     [cs:saved_esp], esp
        mov     [cs:saved_ss], ss
        mov     ax, 4B00h
        int     21h
        cli
        mov     ss, [cs:saved_ss]
        mov     esp, [cs:saved_esp]
        sti
        cld
        mov     ecx, 0
        adc     ecx, 0                  ; carry: DOS did not run the program
        shl     ecx, 16
        movzx   eax, ax
        or      eax, ecx
        pop     gs
        pop     fs
        pop     es
        pop     ds
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        o32 ret

saved_esp: dd 0
saved_ss:  dw 0
