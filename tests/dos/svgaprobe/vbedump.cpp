// VBEDUMP: writes what the machine's VBE BIOS reports into VBE.BIN, so that
// the host's adapter model can be set up as the same adapter, and the first
// graphics screen of svgaprobe (mode 101h, pattern and texts) as 640 x 480
// palette indices into PATTERN.BIN, read back through the bank window.
//
// VBE.BIN: "VBED"; AX of function 00h; the 256-byte controller block; 256
// bytes of OEM text; the number of modes, then per mode its number, the AX
// of function 01h and its 256-byte block; AX and BX of function 04h (size,
// CX = 000Fh); the 4,096-byte 8 x 16 font. Numbers are 16-bit, low byte first.
#include <string.h>
#include "platform/dos.h"
#include "svgaprobe/gfx.h"
#include "svgaprobe/vbe.h"

namespace {

enum : uint16_t { MAX_MODES = 400, FONT_BYTES = 4096, OEM_BYTES = 256 };

VbeInfoBlock controller;
ModeInfoBlock mode_info;
uint8_t chunk[640];
int16_t out = -1;

void put(const void* data, uint16_t length) { dos_write(out, data, length); }
void put16(uint16_t v) { put(&v, 2); }

void dump_adapter() {
    Regs r{};
    vbe_call_block(VBE_FN_CONTROLLER_INFO, r, &controller);
    put("VBED", 4);
    put16(r.ax);
    put(&controller, sizeof controller);
    bool ok = r.ax == VBE_STATUS_OK;
    memset(chunk, 0, sizeof chunk);
    for (uint16_t i = 0; ok && i + 1 < OEM_BYTES; ++i) {
        chunk[i] = far_peek8(controller.OEMStringPtr.seg, (uint16_t)(controller.OEMStringPtr.off + i));
        if (!chunk[i]) break;
    }
    put(chunk, OEM_BYTES);

    uint16_t count = 0;
    FarAddr list = controller.VideoModePtr;
    while (ok && count < MAX_MODES && far_peek16(list.seg, (uint16_t)(list.off + 2 * count)) != VBE_MODE_LIST_END)
        ++count;
    put16(count);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t mode = far_peek16(list.seg, (uint16_t)(list.off + 2 * i));
        r = Regs{};
        r.cx = mode;
        vbe_call_block(VBE_FN_MODE_INFO, r, &mode_info);
        put16(mode);
        put16(r.ax);
        put(&mode_info, sizeof mode_info);
    }

    r = Regs{};
    r.dl = 0x00;
    r.cx = 0x000F;
    if (ok) vbe_call(VBE_FN_SAVE_RESTORE, r);
    put16(r.ax);
    put16(r.bx);

    r = Regs{};
    r.ax = 0x1130;
    r.bh = 0x06;
    cpu_int(INT_VIDEO, r);
    for (uint16_t off = 0; off < FONT_BYTES; off = (uint16_t)(off + sizeof chunk)) {
        uint16_t n = (uint16_t)(FONT_BYTES - off < (int)sizeof chunk ? FONT_BYTES - off : (int)sizeof chunk);
        far_read(r.es, (uint16_t)(r.bp + off), chunk, n);
        put(chunk, n);
    }
}

void dump_pattern() {
    vbe_total_kb = (int32_t)controller.TotalMemory * 64;
    probe_pattern_screen();
    out = dos_create("PATTERN.BIN", DOS_ATTR_NORMAL);
    for (int16_t y = 0; y <= gfx_max_y; ++y) {
        for (int16_t x = 0; x <= gfx_max_x && x < (int16_t)sizeof chunk; ++x) {
            uint32_t o = (uint32_t)y * gfx_bytes_per_line + (uint32_t)x;
            if ((uint16_t)(o >> 16) != gfx_bank) vbe_set_bank((uint16_t)(o >> 16));
            chunk[x] = far_peek8(SEG_GRAPHICS, (uint16_t)o);
        }
        put(chunk, sizeof chunk);
    }
    dos_close(out);
    Regs r{};
    r.ax = 0x0003;  // back to text mode
    cpu_int(INT_VIDEO, r);
}

}  // namespace

int main() {
    out = dos_create("VBE.BIN", DOS_ATTR_NORMAL);
    if (out < 0) return 1;
    dump_adapter();
    dos_close(out);
    if (controller.VESASignature[0] == 'V') dump_pattern();
    return 0;
}
