// The report phase of svgaprobe: the controller information, the mode list
// and the information of every listed mode, with the status check and the
// helpers that the graphics phase shares.
//
// Byte fields of the mode block are signed and widen with their sign, and
// "%d" and "%04X" print 16-bit values, as the report has always shown them:
// an attribute byte of 80h prints as FF80h.
#include "svgaprobe/vbe.h"
#include "platform/dos.h"
#include "platform/fmt.h"

// Prints what the VBE BIOS reports and ends the program at the first failed call. probe_report
// fills the static controller block, checks its signature, prints its fields, then walks the mode
// list twice: once to print the numbers, once to pass each to vbe_report_mode, which refills
// mode_block. Results are read only after vbe_check has accepted the status. The report also sets
// vbe_total_kb, which the graphics phase tests to choose its scroll tests, so it must run before
// that phase.
const char* const memory_model_names[8] = {
    "Text Mode",
    "CGA Graphics",
    "Hercules Graphics",
    "4-plane planar",
    "Packed Pixel",
    "Non-chain 4, 256 color",
    "Direct Color RGB",
    "Direct Color YUV",
};
const char MEMORY_MODEL_UNKNOWN[] = "Unknown";

// Stays zero until it is assigned, and at zero the graphics phase skips its scroll tests.
int32_t vbe_total_kb;

namespace {

// The limit counts the closing NUL, so at most 127 characters are printed.
enum : uint16_t { OEM_TEXT_MAX = 128 };  // the OEM name is cut at this length
enum : int { MODES_PER_ROW = 10 };

VbeInfoBlock controller;  // static: the mode list may point into it
// Kept apart from the controller block: each mode query overwrites this one while the second walk
// is still reading the mode list.
ModeInfoBlock mode_block;
char bits[10];            // eight digits, 'b', NUL

// A byte field as the report prints it with "%d": signed.
int signed_byte(uint8_t b) { return (int8_t)b; }
// A byte field as "%04X" prints it: sign-widened to 16 bits.
unsigned widened_byte(uint8_t b) { return (uint16_t)(int16_t)(int8_t)b; }
// A 16-bit field as "%d" prints it.
int signed_word(uint16_t w) { return (int16_t)w; }

// The model byte arrives signed, so FFh is -1 and would index before the table without the lower
// test. Values 0 to 7 select a name; 8 and above are unknown as well.
const char* memory_model_name(int8_t model) {
    if (model < 0 || model >= (int8_t)(sizeof memory_model_names / sizeof memory_model_names[0]))
        return MEMORY_MODEL_UNKNOWN;
    return memory_model_names[model];
}

}  // namespace

void probe_exit(uint8_t status) {
    Regs r{};
    r.ah = DOS_FN_EXIT;
    r.al = status;
    cpu_int(INT_DOS, r);
    // Keeps the promise not to return, even if the interrupt comes back.
    for (;;) {
    }
}

// AX is overwritten on entry and holds the BIOS status on return, so callers set only the other
// registers. Function 04h, for example, goes out as 4F04h.
void vbe_call(uint8_t function, Regs& r) {
    r.ax = (uint16_t)(VBE_CALL + function);
    cpu_int(INT_VIDEO, r);
}

// The fixed length of 256 matches both information blocks, whose sizes are asserted in the header;
// a smaller buffer must not be passed.
void vbe_call_block(uint8_t function, Regs& r, void* block) {
    r.ax = (uint16_t)(VBE_CALL + function);
    cpu_int_ptr(INT_VIDEO, r, NearBuffer{}, NearBuffer{block, 256, BUFFER_OUT});
}

void vbe_check(uint8_t function, const Regs& r) {
    // The whole of AX is compared, so 014Fh, a supported function that failed, ends the program
    // just as an unsupported one does.
    if (r.ax == VBE_STATUS_OK) return;
    stdout_printf("Function %2Xh failed!!\n", function);
    probe_exit(EXIT_FAILURE_STATUS);
}

const char* bit_string(uint16_t value) {
    // The mask moves from bit 7 down to bit 0, so the highest bit comes first: 1Bh gives
    // 00011011b. Bits 8 to 15 are dropped, which is why callers print the full hexadecimal value
    // beside it.
    for (int i = 0; i < 8; ++i) bits[i] = (value & (0x80 >> i)) ? '1' : '0';
    bits[8] = 'b';
    bits[9] = '\0';
    return bits;
}

void probe_pause() { dos_read_key_no_echo(); }

void vbe_mode_info(uint16_t mode, ModeInfoBlock& info) {
    Regs r{};
    r.cx = mode;
    vbe_call_block(VBE_FN_MODE_INFO, r, &info);
    vbe_check(VBE_FN_MODE_INFO, r);
}

void vbe_report_mode(uint16_t mode) {
    // An alias of the static block, so it shows the new data once the next call has filled it.
    const ModeInfoBlock& m = mode_block;
    vbe_mode_info(mode, mode_block);
    if (!(m.ModeAttributes & MODE_ATTR_SUPPORTED)) return;

    stdout_printf("\nMode number:     %04Xh\n", mode);
    stdout_printf("ModeAttributes:  %s (%04Xh)\n", bit_string(m.ModeAttributes), m.ModeAttributes);
    stdout_printf("WinAAttributes:  %s (%04Xh)\n", bit_string(m.WinAAttributes), widened_byte(m.WinAAttributes));
    stdout_printf("WinBAttributes:  %s (%04Xh)\n", bit_string(m.WinBAttributes), widened_byte(m.WinBAttributes));
    stdout_printf("WinGranulatiry:  %d\n", signed_word(m.WinGranularity));
    stdout_printf("WinSize:         %d\n", signed_word(m.WinSize));
    stdout_printf("WinASegment:     %04Xh\n", m.WinASegment);
    stdout_printf("WinBSegment:     %04Xh\n", m.WinBSegment);
    stdout_printf("WinFuncPtr:      %04X:%04X\n", m.WinFuncPtr.seg, m.WinFuncPtr.off);

    if (m.ModeAttributes & MODE_ATTR_GRAPHICS) {
        int8_t model = (int8_t)m.MemoryModel;
        stdout_printf("Resolution:      %d x %d x %d bits per pixel (%02Xh BytesPerLine)\n",
                   signed_word(m.XResolution), signed_word(m.YResolution), signed_byte(m.BitsPerPixel),
                   m.BytesPerScanLine);
        stdout_printf("MemoryModel:     %s", memory_model_name(model));
        if (model == MEMORY_MODEL_PLANAR) stdout_printf(" (%d planes)", signed_byte(m.NumberOfPlanes));
        stdout_printf("\n");
        stdout_printf("CharSize:        %d x %d\n", signed_byte(m.XCharSize), signed_byte(m.YCharSize));
        // The comparison is signed: models 6 and 7 print the colour layout, while bytes from 80h
        // up are negative and do not.
        if (model >= MEMORY_MODEL_DIRECT_COLOR) {
            stdout_printf("Red Component:   %d bits, position %d\n", signed_byte(m.RedMaskSize),
                       signed_byte(m.RedFieldPosition));
            stdout_printf("Green Component: %d bits, position %d\n", signed_byte(m.GreenMaskSize),
                       signed_byte(m.GreenFieldPosition));
            stdout_printf("Blue Component:  %d bits, position %d\n", signed_byte(m.BlueMaskSize),
                       signed_byte(m.BlueFieldPosition));
            stdout_printf("Rsvd Component:  %d bits, position %d\n", signed_byte(m.RsvdMaskSize),
                       signed_byte(m.RsvdFieldPosition));
            stdout_printf("DirectColorInfo: %s (%d)\n", bit_string(m.DirectColorModeInfo),
                       signed_byte(m.DirectColorModeInfo));
        }
    } else {
        stdout_printf("Resolution:      %d x %d Text Mode (%d x %d charsize)\n", signed_word(m.XResolution),
                   signed_word(m.YResolution), signed_byte(m.XCharSize), signed_byte(m.YCharSize));
    }
    // The field is widened with its sign before 1 is added: 0 prints as 1 page, 3 as 4.
    stdout_printf("NumberOfPages:   %d\n", signed_byte(m.NumberOfImagePages) + 1);
}

void probe_report() {
    stdout_printf("Function 00h - Return Super VGA information:\n\n");
    Regs r{};
    vbe_call_block(VBE_FN_CONTROLLER_INFO, r, &controller);
    vbe_check(VBE_FN_CONTROLLER_INFO, r);
    // The four characters have no terminator, so they are compared singly. This comes before the
    // OEM and mode list pointers are followed.
    if (controller.VESASignature[0] != 'V' || controller.VESASignature[1] != 'E' ||
        controller.VESASignature[2] != 'S' || controller.VESASignature[3] != 'A') {
        stdout_printf("Invalid signature!!\n");
        probe_exit(EXIT_FAILURE_STATUS);
    }

    // Version 0102h prints as 1.2.
    stdout_printf("VBE Version:  %d.%d\n", controller.VESAVersion >> 8, controller.VESAVersion & 0x0F);

    char oem[OEM_TEXT_MAX];
    uint16_t n = 0;
    FarAddr p = controller.OEMStringPtr;
    // Stopping at n = 127 leaves room for the NUL. The offset is cast to 16 bits, so it wraps
    // within the segment.
    for (; n + 1 < OEM_TEXT_MAX; ++n) {
        oem[n] = (char)far_peek8(p.seg, (uint16_t)(p.off + n));
        if (!oem[n]) break;
    }
    oem[n] = '\0';
    stdout_printf("OEMString:    %s\n", oem);

    uint16_t caps = (uint16_t)controller.Capabilities;
    stdout_printf("Capabilities: %s (%04Xh)\n", bit_string(caps), caps);

    // Eight units of 64 KB give 512, just enough for the scroll tests.
    vbe_total_kb = (int32_t)controller.TotalMemory * 64;
    stdout_printf("Total Memory: %ld Kb\n", (long)vbe_total_kb);

    stdout_printf("\nAvailable Modes:\n\n");
    FarAddr list = controller.VideoModePtr;
    int count = 0;
    // Entries are two bytes apart and only the FFFFh word ends the walk; a list that starts with
    // it prints no modes.
    for (uint16_t off = list.off;; off = (uint16_t)(off + 2)) {
        uint16_t mode = far_peek16(list.seg, off);
        if (mode == VBE_MODE_LIST_END) break;
        stdout_printf("%04Xh ", mode);
        if (++count % MODES_PER_ROW == 0) stdout_printf("\n");
    }
    stdout_printf("\n\nPress any key.\n");
    probe_pause();

    stdout_printf("\nFunction 01h - Return SuperVGA mode information\n\n");
    // Reads the list again from its start instead of storing the numbers, so no array limits how
    // many modes can be reported.
    for (uint16_t off = list.off;; off = (uint16_t)(off + 2)) {
        uint16_t mode = far_peek16(list.seg, off);
        if (mode == VBE_MODE_LIST_END) break;
        vbe_report_mode(mode);
        stdout_printf("\nPress any key.\n");
        probe_pause();
    }
}
