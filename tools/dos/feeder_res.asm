; Resident hooks of the key feeder.
;
; INT 1Ch (timer tick): when the BIOS keyboard ring is empty, type the next
; key of the script into it. A plain key is typed once the program waits for
; a key in INT 16h; a timed key once its ticks have passed since the previous
; key, waiting or not.
;
; INT 16h (keyboard): when the program asks to read a key (AH=00h or 10h) and
; the ring is empty, copy the text screen into the next slot of the capture
; block in extended memory, then go on to the BIOS, which waits. Two private
; functions serve the feeder's own later run: FEEDER_IDENTIFY and
; FEEDER_CAPTURE_NOW.
;
; INT 28h (DOS idle): DOS calls it over and over while it waits for a key for
; the program (INT 21h AH=01h-0Ch). DOSBox-X's DOS waits so, polling INT 16h
; AH=11h, and reads with AH=10h only once a key is there; DOSBox 0.74's waits
; in INT 16h itself. The first call with the ring empty is the program's key
; wait, captured as INT 16h captures one; DOS is busy, so a stall there
; writes nothing (the run ends by its time-out).
;
; The hooks run with interrupts disabled and use the interrupted program's
; stack for a few words only; their state is feeder_state (tools/dos/feeder.h)
; in this segment, reached through CS.

bits 16
section .text

extern feeder_state, feeder_keys, feeder_write_at_stall
global feeder_stall_entry
global feeder_int1c, feeder_int16, feeder_int21, feeder_int28, feeder_xms, feeder_xms_read, feeder_xms_save_vectors

; FeederState fields
S_OLD1C         equ 0
S_OLD16         equ 4
S_XMS_ENTRY     equ 8
S_XMS_HANDLE    equ 12
S_KEY_COUNT     equ 14
S_KEY_INDEX     equ 16
S_CAPTURES      equ 18
S_CAPTURE_LIMIT equ 20
S_LOST          equ 22
S_LAST_TICK     equ 24
S_WAITING       equ 28
S_BUSY          equ 29
S_STALL_WRITTEN equ 30
S_STALL_WRITER  equ 32
S_INDOS         equ 36
S_OLD21         equ 40
S_SHELL_PSP     equ 44
S_EXIT_RECORDED equ 46
S_OLD28         equ 48

; ScriptKey fields
K_KEY           equ 0
K_WAIT          equ 2
K_FLAGS         equ 4
KEY_SIZE_SHIFT  equ 3
KEY_TIMED       equ 1
KEY_AHEAD       equ 2

; CaptureHeader fields (tools/script/capture_format.h)
H_MAGIC         equ 0
H_KIND          equ 4
H_COLUMNS       equ 6
H_ROWS          equ 7
H_CURSOR        equ 8
H_SHAPE         equ 10
H_MODE          equ 12
H_PAGE          equ 13
H_SEQUENCE      equ 14
H_KEYS          equ 16
HEADER_SIZE     equ 20
SLOT_SHIFT      equ 14              ; 16 KB a slot
SLOT_BYTES      equ 1 << SLOT_SHIFT
VECTOR_SLOT     equ 256             ; FEEDER_VECTOR_SLOT
VECTORS_AT_EXIT equ 1024
VECTOR_TABLE_BYTES equ 1024
PSP_PARENT      equ 16h
DOS_EXIT        equ 4Ch
DOS_GET_PSP     equ 62h

; BIOS data area
BDA_SEG         equ 40h
BDA_KBD_HEAD    equ 1Ah
BDA_KBD_TAIL    equ 1Ch
BDA_VIDEO_MODE  equ 49h
BDA_COLUMNS     equ 4Ah
BDA_PAGE_START  equ 4Eh
BDA_CURSOR_POS  equ 50h
BDA_CURSOR_TYPE equ 60h
BDA_PAGE        equ 62h
BDA_TICKS       equ 6Ch
BDA_KBD_START   equ 80h
BDA_KBD_END     equ 82h
BDA_ROWS_M1     equ 84h
KBD_RING_FIRST  equ 1Eh             ; ring bounds when the BIOS gives none
KBD_RING_END    equ 3Eh

SEG_BIOS        equ 0F000h          ; the BIOS, and DOSBox's own DOS code
FRAME_CALLER_CS equ 4 + 32 + 2      ; past DS, ES, the 32 bytes of PUSHAD and IP
SEG_TEXT_MONO   equ 0B000h
SEG_TEXT_COLOUR equ 0B800h

FEEDER_IDENTIFY   equ 0F1E0h
FEEDER_IDENTIFIED equ 1EF1h
FEEDER_CAPTURE_NOW equ 0F1E1h
XMS_MOVE        equ 0Bh
CAPTURE_STALL   equ 'S'
CAPTURE_WAIT    equ 'W'

%define ST(f) feeder_state + f

; ---- INT 1Ch ------------------------------------------------------------------

feeder_int1c:
        pushf
        call    far [cs:ST(S_OLD1C)]
        push    ds
        push    es
        pushad
        mov     ax, cs
        mov     ds, ax
        cld
        cmp     byte [ST(S_BUSY)], 0
        jne     .out
        inc     byte [ST(S_BUSY)]
        call    type_next_key
        dec     byte [ST(S_BUSY)]
.out:   popad
        pop     es
        pop     ds
        iret

; Type the next key when the ring is empty and its moment has come. DS = CS.
type_next_key:
        mov     ax, [ST(S_KEY_INDEX)]
        cmp     ax, [ST(S_KEY_COUNT)]
        jae     .done
        mov     bx, BDA_SEG
        mov     es, bx
        mov     bx, [es:BDA_KBD_HEAD]
        cmp     bx, [es:BDA_KBD_TAIL]
        jne     .done                   ; the last key is not read yet
        mov     si, ax
        shl     si, KEY_SIZE_SHIFT
        add     si, feeder_keys
        test    word [si + K_FLAGS], KEY_TIMED
        jnz     .timed
        cmp     byte [ST(S_WAITING)], 0
        je      .done                   ; a plain key waits for the program to ask
        jmp     .type
.timed: mov     eax, [es:BDA_TICKS]
        sub     eax, [ST(S_LAST_TICK)]
        movzx   edx, word [si + K_WAIT]
        cmp     eax, edx
        jb      .done
.type:  mov     cx, [es:BDA_KBD_START]
        mov     dx, [es:BDA_KBD_END]
        cmp     cx, dx
        jb      .bounds
        mov     cx, KBD_RING_FIRST      ; no ring bounds in the BDA
        mov     dx, KBD_RING_END
.bounds:
        mov     bx, [es:BDA_KBD_TAIL]
        mov     ax, [si + K_KEY]
        mov     [es:bx], ax
        add     bx, 2
        cmp     bx, dx
        jb      .stored
        mov     bx, cx
.stored:
        mov     [es:BDA_KBD_TAIL], bx
        inc     word [ST(S_KEY_INDEX)]
        mov     eax, [es:BDA_TICKS]
        mov     [ST(S_LAST_TICK)], eax
        mov     byte [ST(S_WAITING)], 0
        ; A key marked ahead goes in behind it at once while the ring has room.
        mov     ax, [ST(S_KEY_INDEX)]
        cmp     ax, [ST(S_KEY_COUNT)]
        jae     .done
        mov     si, ax
        shl     si, KEY_SIZE_SHIFT
        add     si, feeder_keys
        test    word [si + K_FLAGS], KEY_AHEAD
        jz      .done
        add     bx, 2                   ; the slot after the new tail
        cmp     bx, dx
        jb      .room
        mov     bx, cx
.room:  cmp     bx, [es:BDA_KBD_HEAD]
        jne     .type                   ; not full
.done:  ret

; ---- INT 16h ------------------------------------------------------------------

feeder_int16:
        cmp     ax, FEEDER_IDENTIFY
        je      .identify
        cmp     ax, FEEDER_CAPTURE_NOW
        je      .capture_now
        test    ah, 0EFh                ; zero for AH = 00h and 10h: read a key
        jnz     .chain
        push    ds
        push    es
        pushad
        mov     ax, cs
        mov     ds, ax
        cld
        mov     bx, BDA_SEG
        mov     es, bx
        mov     bx, [es:BDA_KBD_HEAD]
        cmp     bx, [es:BDA_KBD_TAIL]
        jne     .restore                ; a key is there: no wait
        cmp     byte [ST(S_BUSY)], 0
        jne     .restore
        inc     byte [ST(S_BUSY)]
        call    capture_key_wait
        cmp     al, CAPTURE_STALL
        jne     .waits
        cmp     byte [ST(S_STALL_WRITTEN)], 0
        jne     .waits
        mov     bp, sp
        cmp     word [ss:bp + FRAME_CALLER_CS], SEG_BIOS
        jae     .waits                  ; DOS or the BIOS asked: no DOS call now
        les     bx, [ST(S_INDOS)]
        cmp     byte [es:bx], 0
        jne     .waits
        inc     byte [ST(S_STALL_WRITTEN)]
        pushf
        call    far [ST(S_STALL_WRITER)]
.waits: dec     byte [ST(S_BUSY)]
.restore:
        popad
        pop     es
        pop     ds
.chain: jmp     far [cs:ST(S_OLD16)]

.identify:
        mov     ax, FEEDER_IDENTIFIED
        push    cs
        pop     es
        iret

.capture_now:
        push    ds
        push    es
        pushad
        mov     ax, cs
        mov     ds, ax
        cld
        mov     ax, BDA_SEG
        mov     es, ax
        mov     al, bl
        call    capture
        popad
        pop     es
        pop     ds
        xor     ax, ax
        iret

;---- A key wait ---------------------------------------------------------------

; Captures the program's wait for a key, of INT 16h or of DOS's idle call:
; CAPTURE_WAIT, or CAPTURE_STALL when the script has no key left to type,
; and marks the wait captured. DS = our segment, ES = the BIOS data area,
; S_BUSY held by the caller. Returns AL = the kind of capture.
capture_key_wait:
        mov     al, CAPTURE_WAIT
        mov     bx, [ST(S_KEY_INDEX)]
        cmp     bx, [ST(S_KEY_COUNT)]
        jb      .kind
        mov     al, CAPTURE_STALL       ; no key is left to type
.kind:  push    ax
        call    capture
        pop     ax
        mov     byte [ST(S_WAITING)], 1
        ret

;---- INT 28h ------------------------------------------------------------------

feeder_int28:
        push    ds
        push    es
        pushad
        mov     ax, cs
        mov     ds, ax
        cld
        cmp     byte [ST(S_WAITING)], 0
        jne     .restore                ; this wait is captured already
        cmp     byte [ST(S_BUSY)], 0
        jne     .restore
        mov     bx, BDA_SEG
        mov     es, bx
        mov     bx, [es:BDA_KBD_HEAD]
        cmp     bx, [es:BDA_KBD_TAIL]
        jne     .restore                ; a key is there: DOS reads it next
        inc     byte [ST(S_BUSY)]
        call    capture_key_wait
        dec     byte [ST(S_BUSY)]
.restore:
        popad
        pop     es
        pop     ds
        jmp     far [cs:ST(S_OLD28)]

;---- INT 21h ------------------------------------------------------------------

feeder_int21:
        cmp     ah, DOS_EXIT
        jne     .chain
        cmp     byte [cs:ST(S_EXIT_RECORDED)], 0
        jne     .chain
        push    ds
        push    es
        pushad
        mov     ax, cs
        mov     ds, ax
        cld
        mov     ah, DOS_GET_PSP         ; through this hook to DOS: not an exit
        int     21h
        mov     es, bx
        mov     ax, [es:PSP_PARENT]
        cmp     ax, [ST(S_SHELL_PSP)]
        jne     .restore                ; a child of the program
        inc     byte [ST(S_EXIT_RECORDED)]
        push    dword VECTOR_SLOT * SLOT_BYTES + VECTORS_AT_EXIT
        call    save_vectors
        add     sp, 4
.restore:
        popad
        pop     es
        pop     ds
.chain: jmp     far [cs:ST(S_OLD21)]

; Copy the vector table to the capture block at the offset on the stack
; (a dword above the return address). DS = CS.
save_vectors:
        mov     bp, sp
        mov     eax, [ss:bp + 2]
        mov     [move_to_offset], eax
        mov     ax, [ST(S_XMS_HANDLE)]
        mov     [move_to_handle], ax
        mov     word [move_from_handle], 0
        mov     dword [move_from_offset], 0     ; 0000:0000
        mov     dword [move_length], VECTOR_TABLE_BYTES
        call    xms_move
        ret

; Copy the header and the cells of the text screen into the next slot.
; AL = kind; DS = CS, ES = BIOS data area.
capture:
        mov     bx, [ST(S_CAPTURES)]
        cmp     bx, [ST(S_CAPTURE_LIMIT)]
        jb      .room
        inc     word [ST(S_LOST)]
        ret
.room:  mov     dword [header + H_MAGIC], 'SCRN'
        mov     [header + H_KIND], al
        mov     al, [es:BDA_COLUMNS]
        mov     [header + H_COLUMNS], al
        mov     al, [es:BDA_ROWS_M1]
        inc     al
        cmp     al, 1
        ja      .rows
        mov     al, 25                  ; a BIOS without the row count
.rows:  mov     [header + H_ROWS], al
        movzx   bx, byte [es:BDA_PAGE]
        mov     [header + H_PAGE], bl
        shl     bx, 1
        mov     ax, [es:BDA_CURSOR_POS + bx]
        mov     [header + H_CURSOR], ax
        mov     ax, [es:BDA_CURSOR_TYPE]
        mov     [header + H_SHAPE], ax
        mov     al, [es:BDA_VIDEO_MODE]
        mov     [header + H_MODE], al
        mov     ax, [ST(S_CAPTURES)]
        mov     [header + H_SEQUENCE], ax
        mov     ax, [ST(S_KEY_INDEX)]
        mov     [header + H_KEYS], ax

        movzx   eax, word [ST(S_CAPTURES)]
        shl     eax, SLOT_SHIFT
        mov     [move_to_offset], eax
        mov     ax, [ST(S_XMS_HANDLE)]
        mov     [move_to_handle], ax
        mov     word [move_from_handle], 0
        mov     dword [move_length], HEADER_SIZE
        mov     word [move_from_offset], header
        mov     [move_from_offset + 2], cs
        call    xms_move

        movzx   eax, byte [header + H_COLUMNS]
        movzx   edx, byte [header + H_ROWS]
        imul    eax, edx
        shl     eax, 1
        cmp     eax, SLOT_BYTES - HEADER_SIZE
        jbe     .length
        mov     eax, SLOT_BYTES - HEADER_SIZE
.length:
        mov     [move_length], eax
        mov     ax, [es:BDA_PAGE_START]
        mov     [move_from_offset], ax
        mov     ax, SEG_TEXT_COLOUR
        cmp     byte [header + H_MODE], 7
        jne     .segment
        mov     ax, SEG_TEXT_MONO
.segment:
        mov     [move_from_offset + 2], ax
        add     dword [move_to_offset], HEADER_SIZE
        call    xms_move
        inc     word [ST(S_CAPTURES)]
        ret

; Run the move described by move_length...; DS = CS.
xms_move:
        mov     si, move_length
        mov     ah, XMS_MOVE
        call    far [ST(S_XMS_ENTRY)]
        ret

; ---- Called from C++ (regparm(0), 32-bit near call) -----------------------------

; uint32_t feeder_xms(uint32_t ax, uint32_t dx)
feeder_xms:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     ax, [esp + 16 + 4]
        mov     dx, [esp + 16 + 8]
        call    far [cs:ST(S_XMS_ENTRY)]
        shl     edx, 16
        mov     dx, ax
        mov     eax, edx
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        o32 ret

; uint32_t feeder_xms_read(uint32_t from, void* to, uint32_t length)
feeder_xms_read:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     eax, [esp + 16 + 4]
        mov     [move_from_offset], eax
        mov     ax, [cs:ST(S_XMS_HANDLE)]
        mov     [move_from_handle], ax
        mov     word [move_to_handle], 0
        mov     ax, [esp + 16 + 8]
        mov     [move_to_offset], ax
        mov     [move_to_offset + 2], ds
        mov     eax, [esp + 16 + 12]
        mov     [move_length], eax
        call    xms_move
        movzx   eax, ax
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        o32 ret

; uint32_t feeder_xms_save_vectors(uint32_t to)
feeder_xms_save_vectors:
        push    ebx
        push    esi
        push    edi
        push    ebp
        push    dword [esp + 16 + 4]
        call    save_vectors
        add     sp, 4
        movzx   eax, ax
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        o32 ret

; The stall writer's entry (FeederState.stall_writer), called from the
; INT 16h hook as an interrupt handler is (PUSHF, far call): it runs
; feeder_write_at_stall (feeder.cpp) on a stack of its own, with DS = ES =
; SS = the feeder's segment and a clean ESP as gcc's code needs, and keeps
; every register.
STALL_STACK     equ 512

feeder_stall_entry:
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        mov     [cs:stall_saved_esp], esp
        mov     [cs:stall_saved_ss], ss
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     esp, stall_stack + STALL_STACK
        cld
        call    dword feeder_write_at_stall
        mov     ss, [cs:stall_saved_ss]
        mov     esp, [cs:stall_saved_esp]
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        iret

section .bss
alignb 4
stall_saved_esp: resd 1
stall_saved_ss:  resw 1
alignb 4
stall_stack:     resb STALL_STACK

section .data
align 4
header:         times HEADER_SIZE db 0
; XMS move structure (function 0Bh)
move_length:      dd 0
move_from_handle: dw 0
move_from_offset: dd 0          ; handle 0: segment:offset
move_to_handle:   dw 0
move_to_offset:   dd 0
