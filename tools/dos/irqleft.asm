; A test tool: leaves a handler of its own on vector 0Ch (IRQ 4) with IRQ 4
; unmasked, in one of the shapes other programs leave there, for the
; launcher run after it in the same DOSBox; and reports what the vector,
; the mask and the handler's count are.
;
;   IRQLEFT CHAIN   stays resident; its handler counts each call and jumps
;                   on to the vector it found (the shape of DOS's STACKS=
;                   code, or of any handler that shares the IRQ politely)
;   IRQLEFT MASK    stays resident; its handler does what the AT BIOS's
;                   default does with an IRQ nobody claimed: reads the
;                   8259's in-service register, masks the IRQ in service
;                   (never the cascade, IRQ 2), ends the interrupt; it counts
;   IRQLEFT DANGLE  hooks the same counting handler as COUNT, then ends
;                   without staying resident: the vector leads into memory
;                   DOS has freed, and the next program is loaded over it
;   IRQLEFT COUNT   stays resident; the handler of a device of its own, the
;                   UART at 2F8h, which must raise IRQ 4 (DOSBox: serial2=
;                   with irq:4): it counts the sources it finds pending there
;                   and ends the interrupt; the device raises one at once
;   IRQLEFT QUERY   prints "vector SSSS:OOOO mask MM shape S count N owner W"
;                   (shape and count from the handler the vector leads to,
;                   "-" and 0 when it is none of ours; owner: "self" when
;                   the memory block holding it belongs to the program it
;                   is in, "free", or "other"); with a COUNT handler in
;                   place it first has its device raise one interrupt and
;                   waits for it, up to a second
;
; Exit status 0; 1 when COUNT's device raised nothing within a second;
; 2 for a bad command line.

bits 16
org 100h

PIC1_COMMAND  equ 20h
PIC1_DATA     equ 21h
OCW3_READ_ISR equ 0Bh
EOI           equ 20h
IRQ4_BIT      equ 10h
CASCADE_BIT   equ 04h
VECTOR        equ 0Ch
DEVICE        equ 2F8h           ; COM2's UART, set to IRQ 4
BDA_TICKS     equ 46Ch
WAIT_TICKS    equ 18

start:
        jmp     main

; The part that stays, at fixed offsets from the program's segment, so that
; QUERY finds it through the vector's segment.
signature:  db 'IRQLEFT'         ; at 103h
shape:      db '-'               ; at 10Ah: C(hain), M(ask), D(angle), N (count)
count:      dw 0                 ; at 10Bh: calls (C, M) or device sources (D, N)
old_vector: dd 0                 ; at 10Dh: the vector found

chain_handler:
        inc     word [cs:count]
        jmp     far [cs:old_vector]

mask_handler:
        push    ax
        inc     word [cs:count]
        mov     al, OCW3_READ_ISR
        out     PIC1_COMMAND, al
        in      al, PIC1_COMMAND
        test    al, al
        jz      .software           ; nothing in service: an INT instruction
        mov     ah, al
        and     ah, ~CASCADE_BIT & 0FFh
        in      al, PIC1_DATA
        or      al, ah
        out     PIC1_DATA, al
        mov     al, EOI
        out     PIC1_COMMAND, al
.software:
        pop     ax
        iret

; Serves its own UART until it reports nothing pending (16 passes at most),
; counting each source, then ends the interrupt: the last handler on the
; vector, it ends every interrupt, its device's or not.
count_handler:
        push    ax
        push    cx
        push    dx
        mov     cx, 16
.next:
        mov     dx, DEVICE + 2      ; IIR (reading it takes a transmit-empty source)
        in      al, dx
        test    al, 1
        jnz     .done
        inc     word [cs:count]
        mov     dx, DEVICE          ; RBR, LSR, MSR: every other source taken
        in      al, dx
        mov     dx, DEVICE + 5
        in      al, dx
        mov     dx, DEVICE + 6
        in      al, dx
        loop    .next
.done:
        mov     al, EOI
        out     PIC1_COMMAND, al
        pop     dx
        pop     cx
        pop     ax
        iret
resident_end:

main:
        mov     si, 81h
.skip:
        lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 9
        je      .skip
        mov     ah, [si]
        and     ax, 0DFDFh          ; upper case, both letters
        cmp     ax, 'CH'            ; nasm packs 'CH' as AL = 'C', AH = 'H'
        je      do_chain
        cmp     ax, 'MA'
        je      do_mask
        cmp     ax, 'DA'
        je      do_dangle
        cmp     ax, 'CO'
        je      do_count
        cmp     ax, 'QU'
        je      do_query
        mov     dx, usage
        mov     ah, 9
        int     21h
        mov     ax, 4C02h
        int     21h

; Vector 0Ch at DX (in this segment), the one found kept; IRQ 4 unmasked.
hook:
        push    dx
        mov     ax, 3500h + VECTOR
        int     21h
        mov     [old_vector], bx
        mov     [old_vector + 2], es
        pop     dx
        mov     ax, 2500h + VECTOR
        int     21h
        cli
        in      al, PIC1_DATA
        and     al, ~IRQ4_BIT & 0FFh
        out     PIC1_DATA, al
        sti
        ret

stay:                           ; with exit status AL
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ah, 31h
        int     21h

do_chain:
        mov     byte [shape], 'C'
        mov     dx, chain_handler
        call    hook
        xor     al, al
        jmp     stay

do_mask:
        mov     byte [shape], 'M'
        mov     dx, mask_handler
        call    hook
        xor     al, al
        jmp     stay

do_dangle:
        mov     byte [shape], 'D'
        mov     dx, count_handler
        call    hook
        mov     ax, 4C00h
        int     21h

do_count:
        mov     byte [shape], 'N'
        mov     dx, count_handler
        call    hook
        ; 9600 bps, 8 data bits; transmit-empty interrupts on, OUT2 on: the
        ; empty holding register raises the first at once.
        mov     dx, DEVICE + 3
        mov     al, 80h
        out     dx, al
        mov     dx, DEVICE
        mov     al, 12
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        mov     dx, DEVICE + 3
        mov     al, 03h
        out     dx, al
        mov     dx, DEVICE + 4
        mov     al, 0Bh
        out     dx, al
        mov     dx, DEVICE + 1
        mov     al, 02h
        out     dx, al
        mov     bx, cs
        call    await_count
        mov     al, 0
        adc     al, 0               ; 1 when it raised nothing
        jmp     stay

; Wait until the count of the IRQLEFT handler in segment BX is no longer
; what it was at the call, WAIT_TICKS ticks at most; carry set when it stayed.
await_count:
        push    es
        mov     es, bx
        mov     di, [es:count]
        xor     ax, ax
        mov     ds, ax
        mov     cx, [BDA_TICKS]
.wait:
        sti
        cmp     di, [es:count]
        jne     .moved
        mov     ax, [BDA_TICKS]
        sub     ax, cx
        cmp     ax, WAIT_TICKS
        jb      .wait
        push    cs
        pop     ds
        pop     es
        stc
        ret
.moved:
        push    cs
        pop     ds
        pop     es
        clc
        ret

do_query:
        mov     ax, 3500h + VECTOR
        int     21h
        mov     [found_off], bx
        mov     [found_seg], es
        ; An IRQLEFT handler there: the signature at 103h of its segment.
        mov     di, signature
        mov     si, signature
        mov     cx, 7
        repe    cmpsb
        push    cs
        pop     es
        mov     byte [query_status], 0
        jne     .report
        mov     bx, [found_seg]
        mov     es, bx
        mov     al, [es:shape]
        mov     [found_shape], al
        mov     ax, [es:count]
        mov     [found_count], ax
        push    cs
        pop     es
        cmp     byte [found_shape], 'N'
        jne     .report
        ; Its device: one byte out, then its transmit-empty interrupt.
        mov     dx, DEVICE
        mov     al, 'x'
        out     dx, al
        call    await_count
        jnc     .counted
        mov     byte [query_status], 1
.counted:
        mov     es, bx
        mov     ax, [es:count]
        mov     [found_count], ax
        push    cs
        pop     es
.report:
        mov     dx, text_vector
        call    print
        mov     ax, [found_seg]
        call    print_hex4
        mov     dl, ':'
        call    print_char
        mov     ax, [found_off]
        call    print_hex4
        mov     dx, text_mask
        call    print
        in      al, PIC1_DATA
        call    print_hex2
        mov     dx, text_shape
        call    print
        mov     dl, [found_shape]
        call    print_char
        mov     dx, text_count
        call    print
        mov     ax, [found_count]
        call    print_decimal
        mov     dx, text_owner
        call    print
        ; The memory block header is the paragraph below the segment that
        ; holds the handler (an IRQLEFT handler's segment is its PSP).
        mov     ax, [found_seg]
        dec     ax
        mov     es, ax
        mov     ax, [es:1]
        push    cs
        pop     es
        mov     dx, text_free
        test    ax, ax
        jz      .owner
        mov     dx, text_self
        cmp     ax, [found_seg]
        je      .owner
        mov     dx, text_other
.owner:
        call    print
        mov     dx, text_end
        call    print
        mov     al, [query_status]
        mov     ah, 4Ch
        int     21h

print:                          ; the '$'-ended text at DX
        mov     ah, 9
        int     21h
        ret

print_char:                     ; DL
        mov     ah, 2
        int     21h
        ret

print_hex4:                     ; AX as four hexadecimal digits
        push    ax
        mov     al, ah
        call    print_hex2
        pop     ax
print_hex2:                     ; AL as two
        push    ax
        shr     al, 4
        call    print_digit
        pop     ax
        and     al, 0Fh
print_digit:                    ; AL 0..15
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '9' - 1
.out:
        mov     dl, al
        jmp     print_char

print_decimal:                  ; AX, unsigned
        xor     cx, cx
        mov     bx, 10
.divide:
        xor     dx, dx
        div     bx
        push    dx
        inc     cx
        test    ax, ax
        jnz     .divide
.digit:
        pop     ax
        call    print_digit
        loop    .digit
        ret

usage:       db 'usage: IRQLEFT CHAIN | MASK | DANGLE | COUNT | QUERY', 13, 10, '$'
text_vector: db 'vector $'
text_mask:   db ' mask $'
text_shape:  db ' shape $'
text_count:  db ' count $'
text_owner:  db ' owner $'
text_free:   db 'free$'
text_self:   db 'self$'
text_other:  db 'other$'
text_end:    db 13, 10, '$'
found_off:   dw 0
found_seg:   dw 0
found_shape: db '-'
found_count: dw 0
query_status: db 0
