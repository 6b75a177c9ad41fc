// A display adapter with VESA BIOS Extensions for the simulated PC.
//
// The model answers INT 10h AX=4F00h..4F07h and the font query AX=1130h. It
// owns display memory and shows 64 KB of it in window A at segment A000h of
// the simulated memory: moving the window (function 05h) writes the window
// back and loads the new position, so whatever the program drew lands at the
// right place of display memory. Everything is configurable: version, OEM
// text, memory size, the mode list with each mode's information block, which
// functions fail, the save-state size, and how functions 06h and 07h behave.
// Every VBE call is logged for tests, with the PIT time at which it came.
//
// install() after sim::reset(); the model's own state is reset there too.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "platform/cpu.h"

namespace vbe_sim {

// The mode information block as the BIOS fills it (the model's own copy of
// the standard layout, so that a wrong offset in the program shows).
struct __attribute__((packed)) ModeInfo {
    uint16_t ModeAttributes;
    uint8_t WinAAttributes, WinBAttributes;
    uint16_t WinGranularity, WinSize, WinASegment, WinBSegment;
    uint16_t WinFuncOffset, WinFuncSegment;
    uint16_t BytesPerScanLine, XResolution, YResolution;
    uint8_t XCharSize, YCharSize, NumberOfPlanes, BitsPerPixel, NumberOfBanks, MemoryModel, BankSize,
        NumberOfImagePages, Reserved1;
    uint8_t RedMaskSize, RedFieldPosition, GreenMaskSize, GreenFieldPosition, BlueMaskSize,
        BlueFieldPosition, RsvdMaskSize, RsvdFieldPosition, DirectColorModeInfo;
    uint8_t Reserved2[216];
};
static_assert(sizeof(ModeInfo) == 256, "mode information block");
static_assert(offsetof(ModeInfo, BytesPerScanLine) == 0x10, "BytesPerScanLine at 10h");
static_assert(offsetof(ModeInfo, DirectColorModeInfo) == 0x27, "DirectColorModeInfo at 27h");

struct Mode {
    uint16_t number;
    ModeInfo info;
};

enum : uint16_t {
    ATTR_SUPPORTED = 0x01,
    ATTR_BIOS_OUTPUT = 0x04,
    ATTR_COLOUR = 0x08,
    ATTR_GRAPHICS = 0x10,
};

// A graphics mode with a 64 KB window A at A000h (granularity in KB).
Mode graphics_mode(uint16_t number, uint16_t width, uint16_t height, uint8_t bits_per_pixel,
                   uint8_t memory_model, uint16_t granularity_kb = 64);
// A text mode of columns x rows characters of 8 x 16.
Mode text_mode(uint16_t number, uint16_t columns, uint16_t rows);

struct Adapter {
    bool present = true;                 // false: 4Fxxh calls come back with AX unchanged
    char signature[4] = {'V', 'E', 'S', 'A'};
    uint16_t version = 0x0200;
    std::string oem = "Simulated SVGA";
    uint32_t capabilities = 0;
    uint16_t total_memory = 32;          // in 64 KB units (the model keeps at most 64 MB)
    std::vector<Mode> modes;
    uint16_t failing = 0;                // bit n set: function n returns 014Fh
    uint16_t state_blocks = 16;          // function 04h: save-state size in 64-byte blocks
    bool scan_line_fixed = false;        // function 06h leaves the logical line as it is
    uint16_t scan_line_pad_bytes = 0;    // function 06h set: bytes a line gets past its pixels
    uint16_t display_start_get_x_bias = 0;  // function 07h get returns x + this
    bool mode_set_clears = true;         // function 02h clears display memory (bit 15 clear)
};

// Like a 2 MB VBE 2.0 card: the usual 256-colour, planar, direct-colour and
// text modes; those that do not fit in memory are listed but unsupported.
Adapter default_adapter();
// The mode list of default_adapter for another memory size (64 KB units).
std::vector<Mode> standard_modes(uint16_t total_memory);

void install(const Adapter& adapter);

// An adapter as a dump file describes it (written by a DOS tool on another
// machine: the controller block, OEM text, every mode's block, the
// save-state size and the 8 x 16 font). False, with a message, on failure.
bool load_dump(const std::string& path, Adapter& adapter, std::vector<uint8_t>& font, std::string& error);

// The 8 x 16 font that AX=1130h BH=06h points to: 256 glyphs of 16 bytes.
void set_font(const uint8_t* glyphs, size_t length);

// One VBE call as the program made it, and the PIT time (timer counts) then.
struct Call {
    uint16_t ax, bx, cx, dx, es;
    uint64_t time;
};
const std::vector<Call>& calls();
size_t count_calls(uint8_t function);  // calls of function n so far

struct State {
    uint16_t vbe_mode = 0;               // 0: a BIOS mode is set
    bool graphics = false;
    uint16_t window_position = 0;        // in granularity units
    uint32_t bytes_per_line = 0;
    uint16_t pixels_per_line = 0;
    uint16_t width = 0, height = 0;      // of the mode
    uint16_t start_x = 0, start_y = 0;   // display start
    int saves = 0, restores = 0;
    bool restore_matched = false;        // the last restore found the block as saved
    uint32_t saved_bytes = 0;            // what the last save wrote at ES:BX
};
const State& state();

// All of display memory, with the window's contents written back first.
const std::vector<uint8_t>& memory();
// Fill all of display memory (and the window) with one value.
void fill_memory(uint8_t value);
// The visible screen (width x height from the display start) and the whole
// virtual screen (pixels per line x the lines memory holds), as palette indices.
std::vector<uint8_t> visible_screen(int& width, int& height);
std::vector<uint8_t> virtual_screen(int& width, int& height);

// The default 256-colour palette of mode 101h, 8 bits a component: 16 PC
// colours, 16 greys, nine 24-colour hue rings, 8 black.
struct Rgb {
    uint8_t r, g, b;
};
std::vector<Rgb> default_palette();

}  // namespace vbe_sim
