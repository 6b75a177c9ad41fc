// The VBE adapter model of the simulated PC.
#include "platform/host/vbe_adapter.h"
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include "platform/bda.h"
#include "platform/bios_services.h"
#include "platform/host/pit.h"
#include "platform/host/sim_internal.h"

namespace vbe_sim {

namespace {

// Answers VBE calls on INT 10h once install() has hooked service() into sim::int10_extension. The
// 64 KB at SEG_GRAPHICS is a copy of one stretch of `display`, not a mapping of it, so the two
// have to be brought into step: window_out() stores what the program drew, window_in() loads the
// stretch now selected. Both find their place through `status` and the mode list, so the order of
// calls around a mode or position change matters. VBE handlers take the caller's registers by
// reference and leave their result in AX.
constexpr uint32_t WINDOW_BYTES = 0x10000;
// The adapter's ROM: OEM text, mode list and font.
constexpr uint16_t SEG_VIDEO_ROM = 0xC000;
constexpr uint16_t ROM_OEM = 0x0100;
constexpr uint16_t ROM_MODES = 0x0200;  // room for 1,000 mode numbers
constexpr uint16_t ROM_FONT = 0x1000;
constexpr uint16_t ROM_WINDOW_FUNCTION = 0x0080;
constexpr uint32_t FONT_BYTES = 256 * 16;

// Display memory past this is reported but not kept (reads 0, writes vanish).
constexpr size_t MAX_BACKED_MEMORY = 64u << 20;

// AL = 4Fh says the function is supported; AH is 0 for success and 1 for failure.
constexpr uint16_t STATUS_OK = 0x004F;
constexpr uint16_t STATUS_FAILED = 0x014F;

Adapter adapter;
State status;
std::vector<uint8_t> display;  // all of display memory
std::vector<Call> log;
// The block of the last function 04h save, kept so that a restore can be compared with it.
std::vector<uint8_t> saved_block;

// Byte offset of the window in display memory: position times granularity in KB times 1024, so
// position 3 at 64 KB gives 196608. With no VBE mode set, the granularity falls back to 64.
// Position 65535 at 64 KB gives FFFF0000h, which still fits in 32 bits.
uint32_t window_base() {
    const Mode* m = nullptr;
    for (auto& mode : adapter.modes)
        if (mode.number == status.vbe_mode) m = &mode;
    uint32_t granularity = m ? m->info.WinGranularity : 64;
    return (uint32_t)status.window_position * granularity * 1024;
}

// The window's bytes back into display memory, and display memory into it.
// Bytes of display memory the window covers at `base` (none past the end).
uint32_t window_span(uint32_t base) {
    // Testing base first keeps the subtraction from wrapping. With 2 MB of memory, a base 4096
    // bytes before the end gives 4096, and a base at the end gives 0.
    return base >= display.size() ? 0 : std::min<uint32_t>(WINDOW_BYTES, (uint32_t)display.size() - base);
}

// Must run before the mode or the window position changes: the base comes from the current status,
// and a late call would store the old picture at the new place.
void window_out() {
    uint32_t base = window_base();
    if (uint32_t span = window_span(base)) memcpy(display.data() + base, sim::at(SEG_GRAPHICS, 0), span);
}

void window_in() {
    uint32_t base = window_base();
    uint32_t span = window_span(base);
    if (span) memcpy(sim::at(SEG_GRAPHICS, 0), display.data() + base, span);
    // The part of the window past the end of display memory reads 0 instead of showing what the
    // previous position left there.
    memset(sim::at(SEG_GRAPHICS, 0) + span, 0, WINDOW_BYTES - span);
}

// Returns the first match, as a pointer into adapter.modes that holds only until install()
// replaces the list.
const Mode* find_mode(uint16_t number) {
    for (auto& m : adapter.modes)
        if (m.number == number) return &m;
    return nullptr;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void controller_info(Regs& r) {
    uint8_t* block = sim::at(r.es, r.di);
    // Fields not filled in below read as 0.
    memset(block, 0, 256);
    memcpy(block, adapter.signature, 4);
    put16(block + 0x04, adapter.version);
    // Pointers in the block are real-mode far pointers, offset first and then segment; this one
    // and the mode list both point into the adapter's ROM, which install() fills.
    put16(block + 0x06, ROM_OEM);
    put16(block + 0x08, SEG_VIDEO_ROM);
    for (int i = 0; i < 4; ++i) block[0x0A + i] = (uint8_t)(adapter.capabilities >> (8 * i));
    put16(block + 0x0E, ROM_MODES);
    put16(block + 0x10, SEG_VIDEO_ROM);
    put16(block + 0x12, adapter.total_memory);
    r.ax = STATUS_OK;
}

// A listed mode succeeds even when it lacks ATTR_SUPPORTED, so the caller has to test that
// attribute. CX is compared whole, without masking flag bits.
void mode_info(Regs& r) {
    const Mode* m = find_mode(r.cx);
    if (!m) {
        r.ax = STATUS_FAILED;
        return;
    }
    memcpy(sim::at(r.es, r.di), &m->info, sizeof m->info);
    r.ax = STATUS_OK;
}

void set_mode(Regs& r) {
    // Drops the two flag bits: 8101h selects mode 101h and keeps memory. Bit 14, the request for a
    // linear frame buffer, has no effect here, so 4101h sets mode 101h with its window.
    uint16_t number = r.bx & 0x3FFF;
    bool keep_memory = r.bx & 0x8000;
    if (number < 0x100) {  // a VGA mode: the standard BIOS sets it
        // Done while status still names the old mode, whose granularity locates the window.
        window_out();
        Regs bios{};
        bios.ah = VIDEO_SET_MODE;
        bios.al = (uint8_t)number;
        sim::bios_video(bios);
        status.vbe_mode = 0;
        status.graphics = false;
        r.ax = STATUS_OK;
        return;
    }
    const Mode* m = find_mode(number);
    // Refused before anything changes, so the mode in force stays as it was.
    if (!m || !(m->info.ModeAttributes & ATTR_SUPPORTED)) {
        r.ax = STATUS_FAILED;
        return;
    }
    // The old window is stored first, so that a switch with bit 15 set keeps the last things
    // drawn; only then do mode and position change, and window_in() below shows position 0 of the
    // memory, cleared or not.
    window_out();
    status.vbe_mode = number;
    status.graphics = m->info.ModeAttributes & ATTR_GRAPHICS;
    status.window_position = 0;
    status.bytes_per_line = m->info.BytesPerScanLine;
    status.pixels_per_line = m->info.XResolution;
    status.width = m->info.XResolution;
    status.height = m->info.YResolution;
    status.start_x = status.start_y = 0;
    if (!keep_memory && adapter.mode_set_clears) std::fill(display.begin(), display.end(), 0);
    window_in();
    r.ax = STATUS_OK;
}

// DL selects the action: 0 returns the size in 64-byte blocks, 1 saves, 2 restores. The default 16
// blocks make 1024 bytes.
void save_restore(Regs& r) {
    uint32_t bytes = (uint32_t)adapter.state_blocks * 64;
    uint32_t at = sim::linear(r.es, r.bx);
    switch (r.dl) {
    case 0x00:
        r.bx = adapter.state_blocks;
        break;
    case 0x01:
        saved_block.assign(bytes, 0);
        // A recognisable pattern instead of real state, varying with position and mode: in mode
        // 101h the first bytes are 5Bh and 62h.
        for (uint32_t i = 0; i < bytes; ++i) saved_block[i] = (uint8_t)(0x5A + i * 7 + status.vbe_mode);
        // The copy stops at the end of simulated memory.
        for (uint32_t i = 0; i < bytes && at + i < sim::MEMORY_SIZE; ++i) sim::memory[at + i] = saved_block[i];
        status.saved_bytes = bytes;
        ++status.saves;
        break;
    case 0x02: {
        // No save yet, or a block reaching past simulated memory, counts as a mismatch, and `same`
        // then keeps the loop from reading either buffer.
        bool same = status.saves > 0 && at + bytes <= sim::MEMORY_SIZE;
        for (uint32_t i = 0; same && i < bytes; ++i) same = sim::memory[at + i] == saved_block[i];
        // A restore only compares and changes no display state. The call reports success either
        // way; a test learns the outcome from restore_matched.
        status.restore_matched = same;
        ++status.restores;
        break;
    }
    default:
        r.ax = STATUS_FAILED;
        return;
    }
    r.ax = STATUS_OK;
}

void window(Regs& r) {
    if (r.bl != 0x00) {  // only window A exists
        r.ax = STATUS_FAILED;
        return;
    }
    // BH = 0 sets the position and other values read it back. A position past the end of memory is
    // accepted: the window then shows zeros and what is drawn there is not kept.
    if (r.bh == 0x00) {
        window_out();
        status.window_position = r.dx;
        window_in();
    } else {
        r.dx = status.window_position;
    }
    r.ax = STATUS_OK;
}

// Whole lines that fit in display memory: 2 MB at 640 bytes a line gives 3276. The cap fits the
// count into DX, and the test avoids dividing by 0 before a VBE mode has set a line length.
uint16_t max_lines() {
    if (status.bytes_per_line == 0) return 0;
    return (uint16_t)std::min<uint32_t>(0xFFFF, (uint32_t)display.size() / status.bytes_per_line);
}

void scan_line(Regs& r) {
    if (r.bl == 0x00) {
        // With a fixed line a set request still succeeds, and the reply below carries the
        // unchanged length, so a program must use the returned values and not the ones it asked
        // for.
        if (!adapter.scan_line_fixed) {
            // One byte a pixel in the 256-colour modes; a BIOS that rounds
            // the line up leaves bytes past the last pixel.
            status.pixels_per_line = r.cx;
            // 1024 pixels with 32 pad bytes make a line of 1056 bytes, and 2 MB then holds 1985
            // lines.
            status.bytes_per_line = (uint32_t)r.cx + adapter.scan_line_pad_bytes;
        }
    } else if (r.bl != 0x01) {
        r.ax = STATUS_FAILED;
        return;
    }
    r.bx = (uint16_t)status.bytes_per_line;
    r.cx = status.pixels_per_line;
    r.dx = max_lines();
    r.ax = STATUS_OK;
}

void display_start(Regs& r) {
    // 80h asks for the change during vertical retrace; here both forms take effect at once. The
    // start is not checked against memory size.
    if (r.bl == 0x00 || r.bl == 0x80) {
        status.start_x = r.cx;
        status.start_y = r.dx;
    } else if (r.bl == 0x01) {
        r.bh = 0;
        // Only the reply is biased: after setting x = 8 with a bias of 1, a get returns 9 while
        // start_x stays 8.
        r.cx = (uint16_t)(status.start_x + adapter.display_start_get_x_bias);
        r.dx = status.start_y;
    } else {
        r.ax = STATUS_FAILED;
        return;
    }
    r.ax = STATUS_OK;
}

// Returns true when the call was answered here, false when the registers were left untouched.
bool service(Regs& r) {
    // Comes before the test for a present adapter, so the font query is answered without VBE too.
    // CX is the bytes per character and DL the number of text rows less one.
    if (r.ax == 0x1130) {
        r.es = SEG_VIDEO_ROM;
        r.bp = ROM_FONT;
        r.cx = 16;
        r.dl = 24;
        return true;
    }
    if (r.ah != 0x4F || !adapter.present) return false;
    uint8_t function = r.al;
    // Logged before dispatch because handlers overwrite the registers, and before the failure test
    // so that refused calls count as well.
    log.push_back(Call{r.ax, r.bx, r.cx, r.dx, r.es, pit_sim::now()});
    // The mask has 16 bits, one per function: 0010h makes function 04h fail.
    if (function < 16 && (adapter.failing & (1u << function))) {
        r.ax = STATUS_FAILED;
        return true;
    }
    switch (function) {
    case 0x00: controller_info(r); break;
    case 0x01: mode_info(r); break;
    case 0x02: set_mode(r); break;
    case 0x03:
        // Without a VBE mode, the answer is the BIOS mode number from the BIOS data area.
        r.bx = status.vbe_mode ? status.vbe_mode : sim::memory[sim::linear(SEG_BDA, BDA_VIDEO_MODE)];
        r.ax = STATUS_OK;
        break;
    case 0x04: save_restore(r); break;
    case 0x05: window(r); break;
    case 0x06: scan_line(r); break;
    case 0x07: display_start(r); break;
    default: r.ax = STATUS_FAILED; break;
    }
    return true;
}

}  // namespace

Mode graphics_mode(uint16_t number, uint16_t width, uint16_t height, uint8_t bits_per_pixel,
                   uint8_t memory_model, uint16_t granularity_kb) {
    Mode m{};
    m.number = number;
    ModeInfo& i = m.info;
    bool planar = memory_model == 3;
    i.ModeAttributes = ATTR_SUPPORTED | 0x02 | ATTR_BIOS_OUTPUT | ATTR_COLOUR | ATTR_GRAPHICS;
    i.WinAAttributes = 0x07;  // exists, readable, writable
    i.WinGranularity = granularity_kb;
    i.WinSize = 64;
    i.WinASegment = SEG_GRAPHICS;
    i.WinFuncOffset = ROM_WINDOW_FUNCTION;
    i.WinFuncSegment = SEG_VIDEO_ROM;
    // Planar lines count one plane, so 800 pixels take 100 bytes. Otherwise a pixel takes whole
    // bytes: 15 bits round up to 2, and 640 pixels take 1280.
    i.BytesPerScanLine = planar ? width / 8 : (uint16_t)(width * ((bits_per_pixel + 7) / 8));
    i.XResolution = width;
    i.YResolution = height;
    i.XCharSize = 8;
    i.YCharSize = 16;
    i.NumberOfPlanes = planar ? 4 : 1;
    i.BitsPerPixel = bits_per_pixel;
    i.NumberOfBanks = 1;
    i.MemoryModel = memory_model;
    i.NumberOfImagePages = 0;
    i.Reserved1 = 1;
    // Direct colour: each row gives the size and lowest bit of each component. At 16 bits, red has
    // 5 bits from bit 11, green 6 from bit 5 and blue 5 from bit 0. A depth not in the table
    // leaves these fields 0.
    if (memory_model == 6) {
        struct Layout { uint8_t bits, r, rp, g, gp, b, bp, x, xp; };
        const Layout layouts[] = {
            {15, 5, 10, 5, 5, 5, 0, 1, 15}, {16, 5, 11, 6, 5, 5, 0, 0, 0},
            {24, 8, 16, 8, 8, 8, 0, 0, 0},  {32, 8, 16, 8, 8, 8, 0, 8, 24},
        };
        for (auto& l : layouts)
            if (l.bits == bits_per_pixel) {
                i.RedMaskSize = l.r, i.RedFieldPosition = l.rp;
                i.GreenMaskSize = l.g, i.GreenFieldPosition = l.gp;
                i.BlueMaskSize = l.b, i.BlueFieldPosition = l.bp;
                i.RsvdMaskSize = l.x, i.RsvdFieldPosition = l.xp;
            }
    }
    return m;
}

Mode text_mode(uint16_t number, uint16_t columns, uint16_t rows) {
    Mode m{};
    m.number = number;
    ModeInfo& i = m.info;
    i.ModeAttributes = ATTR_SUPPORTED | 0x02 | ATTR_BIOS_OUTPUT | ATTR_COLOUR;
    i.WinAAttributes = 0x07;
    i.WinGranularity = 32;
    i.WinSize = 32;
    i.WinASegment = SEG_TEXT_COLOUR;
    i.WinFuncOffset = ROM_WINDOW_FUNCTION;
    i.WinFuncSegment = SEG_VIDEO_ROM;
    // A character and its attribute byte per cell; the resolution below is in characters, not
    // pixels.
    i.BytesPerScanLine = (uint16_t)(columns * 2);
    i.XResolution = columns;
    i.YResolution = rows;
    i.XCharSize = 8;
    i.YCharSize = 16;
    i.NumberOfPlanes = 4;
    i.BitsPerPixel = 4;
    i.NumberOfBanks = 1;
    i.MemoryModel = 0;
    return m;
}

std::vector<Mode> standard_modes(uint16_t total_memory) {
    std::vector<Mode> modes = {
        graphics_mode(0x100, 640, 400, 8, 4),    graphics_mode(0x101, 640, 480, 8, 4),
        graphics_mode(0x102, 800, 600, 4, 3),    graphics_mode(0x103, 800, 600, 8, 4),
        graphics_mode(0x104, 1024, 768, 4, 3),   graphics_mode(0x105, 1024, 768, 8, 4),
        graphics_mode(0x106, 1280, 1024, 4, 3),  graphics_mode(0x107, 1280, 1024, 8, 4),
        text_mode(0x108, 80, 60),                text_mode(0x109, 132, 25),
        text_mode(0x10A, 132, 43),               graphics_mode(0x10D, 320, 200, 15, 6),
        graphics_mode(0x10E, 320, 200, 16, 6),   graphics_mode(0x10F, 320, 200, 24, 6),
        graphics_mode(0x110, 640, 480, 15, 6),   graphics_mode(0x111, 640, 480, 16, 6),
        graphics_mode(0x112, 640, 480, 24, 6),   graphics_mode(0x113, 800, 600, 15, 6),
        graphics_mode(0x114, 800, 600, 16, 6),   graphics_mode(0x115, 800, 600, 24, 6),
        graphics_mode(0x116, 1024, 768, 15, 6),  graphics_mode(0x117, 1024, 768, 16, 6),
        graphics_mode(0x118, 1024, 768, 24, 6),
    };
    uint32_t bytes = (uint32_t)total_memory * 65536;
    for (auto& m : modes) {
        ModeInfo& i = m.info;
        // Bytes of one full screen, with all four planes counted for planar modes: 800 x 600 takes
        // 100 * 600 * 4 = 240000.
        uint32_t page = (uint32_t)i.BytesPerScanLine * i.YResolution * (i.MemoryModel == 3 ? 4 : 1);
        if (!(i.ModeAttributes & ATTR_GRAPHICS)) page = 0;  // text pages always fit
        // With 2 MB, mode 118h needs 2359296 bytes and loses its supported bit but stays listed.
        // For modes that fit, the page count excludes the first: mode 101h fits 6 times, giving 5,
        // capped at 255 for the byte field.
        if (page > bytes) i.ModeAttributes &= (uint16_t)~ATTR_SUPPORTED;
        else if (page) i.NumberOfImagePages = (uint8_t)std::min<uint32_t>(bytes / page - 1, 255);
    }
    return modes;
}

Adapter default_adapter() {
    Adapter a;
    a.modes = standard_modes(a.total_memory);
    return a;
}

void install(const Adapter& a) {
    adapter = a;
    status = State{};
    // Backing stops at 64 MB, while function 00h still reports the full total_memory.
    display.assign(std::min<size_t>((size_t)a.total_memory * 65536, MAX_BACKED_MEMORY), 0);
    log.clear();
    saved_block.clear();
    uint8_t* oem = sim::at(SEG_VIDEO_ROM, ROM_OEM);
    // At most 255 characters, leaving room for the terminating 0 before the mode list.
    size_t n = std::min<size_t>(a.oem.size(), ROM_MODES - ROM_OEM - 1);
    memcpy(oem, a.oem.data(), n);
    oem[n] = 0;
    uint8_t* list = sim::at(SEG_VIDEO_ROM, ROM_MODES);
    // Keeps the list and its FFFFh end mark below the font: (1000h - 200h) / 2 - 1 = 1791 numbers.
    size_t count = std::min<size_t>(a.modes.size(), (ROM_FONT - ROM_MODES) / 2 - 1);
    for (size_t i = 0; i < count; ++i) put16(list + 2 * i, a.modes[i].number);
    put16(list + 2 * count, 0xFFFF);
    sim::int10_extension = service;
}

// A short font leaves its remaining glyphs blank, and a long one is cut at 256 glyphs.
void set_font(const uint8_t* glyphs, size_t length) {
    uint8_t* font = sim::at(SEG_VIDEO_ROM, ROM_FONT);
    memset(font, 0, FONT_BYTES);
    memcpy(font, glyphs, std::min<size_t>(length, FONT_BYTES));
}

// A reference to the live log: later calls extend it and install() empties it.
const std::vector<Call>& calls() { return log; }

size_t count_calls(uint8_t function) {
    size_t n = 0;
    for (auto& c : log)
        if ((c.ax & 0xFF) == function) ++n;
    return n;
}

const State& state() { return status; }

const std::vector<uint8_t>& memory() {
    // Brings in what was drawn since the last window move. The returned reference does not follow
    // later drawing until this is called again.
    window_out();
    return display;
}

void fill_memory(uint8_t value) {
    // No window_out() first, since every byte is overwritten anyway; the reload keeps a later
    // write-back from undoing the fill.
    std::fill(display.begin(), display.end(), value);
    window_in();
}

std::vector<uint8_t> visible_screen(int& width, int& height) {
    window_out();
    width = status.width;
    height = status.height;
    std::vector<uint8_t> pixels((size_t)width * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One byte per pixel: with 640-byte lines and a start of x = 4, y = 10, the top left
            // pixel is byte 6404. Pixels outside memory stay 0.
            uint64_t o = (uint64_t)(status.start_y + y) * status.bytes_per_line + status.start_x + x;
            if (o < display.size()) pixels[(size_t)y * width + x] = display[o];
        }
    return pixels;
}

std::vector<uint8_t> virtual_screen(int& width, int& height) {
    window_out();
    // Pixels, not bytes, so pad bytes at the end of a line are left out.
    width = status.pixels_per_line;
    height = max_lines();
    std::vector<uint8_t> pixels((size_t)width * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint64_t o = (uint64_t)y * status.bytes_per_line + x;
            if (o < display.size()) pixels[(size_t)y * width + x] = display[o];
        }
    return pixels;
}

// The dump: "VBED"; AX of function 00h; the 256-byte controller block; 256
// bytes of OEM text; the number of modes, then per mode its number, the AX of
// function 01h and its 256-byte block; AX and BX of function 04h (size);
// 4,096 bytes of font. Numbers are 16-bit, low byte first.
bool load_dump(const std::string& path, Adapter& a, std::vector<uint8_t>& font, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> b;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
    fclose(f);
    size_t p = 0;
    bool ok = true;
    // Once a read would pass the end, `ok` stays false and later reads are refused too, which lets
    // the parser run on and report the problem once at the end.
    auto need = [&](size_t count) {
        if (p + count > b.size()) ok = false;
        return ok;
    };
    auto word = [&]() -> uint16_t {
        if (!need(2)) return 0;
        p += 2;
        return (uint16_t)(b[p - 2] | b[p - 1] << 8);
    };
    if (!need(4) || memcmp(&b[0], "VBED", 4) != 0) {
        error = path + " is not an adapter dump";
        return false;
    }
    p = 4;
    // The caller's adapter is overwritten from here on and may be half filled on failure, so it is
    // usable only when the result is true.
    a = Adapter{};
    a.present = word() == STATUS_OK;
    if (!need(512)) ok = false;
    if (ok) {
        const uint8_t* info = &b[p];
        memcpy(a.signature, info, 4);
        a.version = (uint16_t)(info[4] | info[5] << 8);
        // The top byte is widened before the shift to keep it out of the sign bit of an int.
        a.capabilities = info[0x0A] | info[0x0B] << 8 | info[0x0C] << 16 | (uint32_t)info[0x0D] << 24;
        a.total_memory = (uint16_t)(info[0x12] | info[0x13] << 8);
        const char* oem = (const char*)&b[p + 256];
        a.oem.assign(oem, strnlen(oem, 256));
        p += 512;
    }
    uint16_t count = word();
    for (uint16_t i = 0; ok && i < count; ++i) {
        Mode m{};
        m.number = word();
        uint16_t ax = word();
        if (!need(sizeof m.info)) break;
        memcpy(&m.info, &b[p], sizeof m.info);
        p += sizeof m.info;
        if (ax != STATUS_OK) a.failing |= 1u << 1;
        a.modes.push_back(m);
    }
    uint16_t state_ax = word();
    a.state_blocks = word();
    if (state_ax != STATUS_OK) a.failing |= 1u << 4;
    // The caller's font is replaced only when all 4096 bytes are there.
    if (ok && need(FONT_BYTES)) font.assign(b.begin() + (long)p, b.begin() + (long)p + FONT_BYTES);
    if (!ok) error = path + " is cut short";
    return ok;
}

std::vector<Rgb> default_palette() {
    std::vector<Rgb> p;
    // Scales 6-bit DAC levels to 8 bits: 21 becomes 85, 42 becomes 170 and 63 becomes 255.
    auto six = [&](int r, int g, int b) {
        p.push_back(Rgb{(uint8_t)(r * 255 / 63), (uint8_t)(g * 255 / 63), (uint8_t)(b * 255 / 63)});
    };
    for (int i = 0; i < 16; ++i) {
        // Bit 3 raises both levels by 21: dark colours use 0 and 42, bright ones 21 and 63.
        int lo = (i & 8) ? 21 : 0, hi = lo + 42;
        int r = (i & 4) ? hi : lo, g = (i & 2) ? hi : lo, b = (i & 1) ? hi : lo;
        // Halves the green of dark yellow, giving 170, 85, 0.
        if (i == 6) g = 21;  // brown
        six(r, g, b);
    }
    const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int g : greys) six(g, g, g);
    // Hue rings: high, medium and low intensity, each at three saturations.
    const int levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // Nine rings of 24 add 216 entries to the 32 before them; the loop after them pads the total
    // of 248 with black to 256.
    for (auto& v : levels)
        for (int h = 0; h < 24; ++h) {
            // Six phases of four steps: one component moves while the other two stay at lo and hi.
            // The last level of a ramp is left to the next phase, so no colour repeats at the
            // seam. In the first ring h = 5 is phase 1, step 1, which gives levels 63, 0, 47.
            int phase = h / 4, k = h % 4;
            int up = v[k], down = v[4 - k], lo = v[0], hi = v[4];
            switch (phase) {
            case 0: six(up, lo, hi); break;    // blue to magenta
            case 1: six(hi, lo, down); break;  // magenta to red
            case 2: six(hi, up, lo); break;    // red to yellow
            case 3: six(down, hi, lo); break;  // yellow to green
            case 4: six(lo, hi, up); break;    // green to cyan
            default: six(lo, down, hi); break; // cyan to blue
            }
        }
    while (p.size() < 256) six(0, 0, 0);
    return p;
}

}  // namespace vbe_sim
