/* Layout of a .COM program: code, constants, data, .bss and stack in one
   64 KB segment after the 256-byte PSP. The build fails when they outgrow
   it. STACK_SIZE is given on the linker command line with --defsym. The
   linker writes an ELF image, from which objcopy takes the file's bytes
   (from 0100h up to the end of .data).

   While a child program runs, the image may be swapped out from
   __swap_start up to the top of the stack (platform/dos/exec.cpp). Below
   __swap_start is only what is used in that time and on the way back: the
   program's entry (a jump to the start-up code, which must come first), the
   entry stubs of the interrupt handlers that stay hooked (.text.isr) and the
   code and data placed in the .text.resident and .bss.resident sections
   (the exec call and swap-back path, the handler bodies), with the stubs'
   frames and stacks (.bss.isr). Everything else, the start-up code
   included, lies above. mk/resident_check.sh checks
   the linked image: code below __swap_start refers to nothing above it. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .resident : {
        *(.text.start)
        __resident_code_start = .;
        *(.text.isr .text.resident .text.resident.*)
        __resident_code_end = .;
    }
    /* Not stored as such: the file holds zeros for it, since the swapped
       code and data that follow are part of the file. */
    .resident.bss (NOLOAD) : ALIGN(4) {
        __resident_bss_start = .;
        *(.bss.isr .bss.resident .bss.resident.*)
        . = ALIGN(16);
        __resident_bss_end = .;
    }
    __swap_start = .;
    .text : {
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    __image_end = .;
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    __stack_bottom = .;
    . = . + STACK_SIZE;
    __stack_top = .;
    __memory_paragraphs = (__stack_top + 15) / 16;

    /* Real mode addresses the stack through ESP: its top must stay below 64 KB. */
    ASSERT(__stack_top <= 0xFFF0, "the program, its data and its stack do not fit in a 64 KB .COM")
    /* The memory block is shrunk to whole paragraphs below __swap_start. */
    ASSERT(__swap_start % 16 == 0, "__swap_start must start a paragraph")

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}
