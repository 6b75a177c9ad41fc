/* Layout of a .COM program: code, constants, data, .bss and stack in one
   64 KB segment after the 256-byte PSP. The build fails when they outgrow
   it. STACK_SIZE is given on the linker command line with --defsym. The
   linker writes an ELF image, from which objcopy takes the file's bytes
   (from 0100h up to the end of .data). From __swap_start up to the top of
   the stack the image may be swapped out while a child program runs
   (platform/dos/exec.cpp). */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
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
        /* What must stay in memory while a child program runs (the handler
           stubs' data, the exec buffers), below what may be swapped out. */
        *(.bss.isr .bss.irq .bss.resident .bss.resident.*)
        . = ALIGN(16);
        __swap_start = .;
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

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}
