// VECDUMP file: writes every interrupt vector and the largest free memory
// block to a text file (format in vectors.h), with the machine state a
// program may leave changed, so a test can compare the machine before and
// after a run: both 8259s' masks and in-service registers, PIT channel 0's
// settings and rate, the speaker bits, the current drive and directory,
// the text page, the cursor shape, the border colour, the text mode's DAC colours, the font,
// the CRTC start address, the sequencer's clocking mode, the BIOS's video
// flags, and whether a resident program answers INT 2Fh AX=D7A0h (the
// stand-in game's, standin.h).
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/dos.h"
#include "platform/fmt.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "tools/dos/vectors.h"

namespace {

uint8_t table[VECTOR_TABLE_BYTES];

enum : uint16_t {
    VGA_SEQ_INDEX = 0x3C4,
    VGA_DAC_READ = 0x3C7,
    VGA_DAC_DATA = 0x3C9,
    VGA_GC_INDEX = 0x3CE,
    VGA_CRTC_INDEX = 0x3D4,
    FONT_BYTES = 256 * 32,  // plane 2: 32 bytes a character
    TEXT_DAC_COLOURS = 64,
    TSR_QUERY = 0xD7A0,
    PIT_SAMPLES = 0xC000,
};

enum : uint8_t {
    BDA_MODE_CONTROL = 0x65,  // the mode select register's copy: bit 5 blink
    BDA_EGA_INFO = 0x87,
    BDA_VGA_FLAGS = 0x89,     // bit 3: default palette loading off
};

uint8_t indexed_in(uint16_t port, uint8_t index) {
    port_out8(port, index);
    return port_in8((uint16_t)(port + 1));
}

void indexed_out(uint16_t port, uint8_t index, uint8_t value) {
    port_out8(port, index);
    port_out8((uint16_t)(port + 1), value);
}

uint16_t sum_step(uint16_t sum, uint8_t byte) { return (uint16_t)(((sum << 1) | (sum >> 15)) + byte); }

// The DAC's first 64 colours: the ones a text mode shows (a mode set loads
// those; the others keep what a 256-colour mode before it left).
uint16_t dac_sum() {
    uint16_t sum = 0;
    port_out8(VGA_DAC_READ, 0);
    for (uint16_t i = 0; i < TEXT_DAC_COLOURS * 3; ++i) sum = sum_step(sum, port_in8(VGA_DAC_DATA));
    return sum;
}

// The font in plane 2, read with the adapter switched to plane reads for a
// moment (the text screen is not shown meanwhile) and put back as the BIOS
// has it in a colour text mode.
uint16_t font_sum() {
    cpu_cli();
    indexed_out(VGA_SEQ_INDEX, 0x02, 0x04);  // map mask: plane 2
    indexed_out(VGA_SEQ_INDEX, 0x04, 0x07);  // memory mode: sequential, extended
    indexed_out(VGA_GC_INDEX, 0x04, 0x02);   // read map: plane 2
    indexed_out(VGA_GC_INDEX, 0x05, 0x00);   // mode: no odd/even
    indexed_out(VGA_GC_INDEX, 0x06, 0x04);   // A000h, 64 KB, graphics off
    uint16_t sum = 0;
    for (uint16_t i = 0; i < FONT_BYTES; ++i) sum = sum_step(sum, far_peek8(SEG_GRAPHICS, i));
    indexed_out(VGA_SEQ_INDEX, 0x02, 0x03);
    indexed_out(VGA_SEQ_INDEX, 0x04, 0x03);
    indexed_out(VGA_GC_INDEX, 0x04, 0x00);
    indexed_out(VGA_GC_INDEX, 0x05, 0x10);
    indexed_out(VGA_GC_INDEX, 0x06, 0x0E);
    cpu_sti();
    return sum;
}

// PIT channel 0: its read-back status (access, mode, BCD) and its highest
// count over one BIOS tick (0: 65536), as the launcher judges it.
void timer_state(uint8_t& status, uint16_t& reload) {
    port_out8(PIT_COMMAND, PIT_READ_BACK_STATUS0);
    status = (uint8_t)(port_in8(PIT_CHANNEL0) & PIT_STATUS_SETTINGS);
    // Both waits bounded by latched reads (the bus's time on any CPU); a
    // count of 0 passed over (an emulated counter reads it at the end of
    // each half-period, whatever its reload).
    uint16_t tick = bda_word(BDA_TICKS), highest = 0;
    for (int pass = 0; pass < 2; ++pass, tick = bda_word(BDA_TICKS)) {
        for (uint16_t n = 0; bda_word(BDA_TICKS) == tick && n < PIT_SAMPLES; ++n) {
            cpu_cli();
            port_out8(PIT_COMMAND, PIT_SELECT_CHANNEL0 | PIT_LATCH);
            uint8_t low = port_in8(PIT_CHANNEL0);
            uint16_t count = (uint16_t)(low | port_in8(PIT_CHANNEL0) << 8);
            cpu_sti();
            if (pass == 1 && count > highest) highest = count;
        }
    }
    // Rounded to 256 counts: the sampling's gap is no difference; 0 for 65536.
    reload = (uint16_t)((highest + 0x80) & 0xFF00);
}

uint8_t in_service(uint16_t command) {
    port_out8(command, PIC_READ_ISR);
    uint8_t isr = port_in8(command);
    port_out8(command, PIC_READ_IRR);
    return isr;
}

}  // namespace

int main() {
    char name[128];
    dos_command_tail(name, 127);
    char* p = name;
    while (*p == ' ') ++p;
    for (char* q = p; *q; ++q)
        if (*q == ' ' || *q == '\r') *q = 0;
    if (!*p) {
        stdout_puts("usage: VECDUMP file\n");
        return 2;
    }
    cpu_cli();
    far_read(0, 0, table, VECTOR_TABLE_BYTES);
    uint8_t mask = port_in8(PIC1_DATA), mask2 = port_in8(PIC2_DATA);
    uint8_t isr = in_service(PIC1_COMMAND), isr2 = in_service(PIC2_COMMAND);
    uint8_t speaker = port_in8(PORT_SYSTEM_CONTROL) & SYSTEM_SPEAKER_BITS;
    cpu_sti();
    uint8_t pit_status;
    uint16_t pit_reload;
    timer_state(pit_status, pit_reload);
    Regs r{};
    r.ah = VIDEO_PALETTE;
    r.al = VIDEO_BORDER_GET;
    cpu_int(INT_VIDEO, r);
    uint8_t border = r.bh;
    r = Regs{};
    r.ah = DOS_FN_CURRENT_DRIVE;
    cpu_int(INT_DOS, r);
    uint8_t drive = r.al;
    static char directory[64];
    r = Regs{};
    r.ah = DOS_FN_CURRENT_DIRECTORY;
    r.ds = cpu_data_segment();
    r.si = (uint16_t)(uintptr_t)directory;
    cpu_int(INT_DOS, r);
    r = Regs{};
    r.ax = TSR_QUERY;
    cpu_int(INT_MULTIPLEX, r);
    uint8_t tsr = r.al;
    uint16_t start = (uint16_t)(indexed_in(VGA_CRTC_INDEX, 0x0C) << 8 | indexed_in(VGA_CRTC_INDEX, 0x0D));
    uint8_t clocking = indexed_in(VGA_SEQ_INDEX, 0x01);
    static char more[512];
    str_format(more, sizeof more,
               "pic %02X\r\npic2 %02X\r\nisr %02X %02X\r\npit %02X %04X\r\nspeaker %d\r\n"
               "page %d\r\ncursor %04X\r\nborder %02X\r\ndir %c:\\%s\r\n"
               "dac %04X\r\nfont %04X\r\ncrtc %04X\r\nseq %02X\r\nbios %02X %02X %02X %02X\r\ntsr %02X\r\n",
               mask, mask2, isr, isr2, pit_status, pit_reload, speaker, bda_byte(BDA_ACTIVE_PAGE),
               bda_word(BDA_CURSOR_SHAPE), border, 'A' + drive, directory, dac_sum(), font_sum(), start, clocking,
               bda_byte(BDA_VIDEO_MODE), bda_byte(BDA_MODE_CONTROL), bda_byte(BDA_EGA_INFO),
               bda_byte(BDA_VGA_FLAGS), tsr);
    return write_vector_file(p, table, dos_largest_free(), more) ? 0 : 1;
}
