// The VESA BIOS Extensions as svgaprobe uses them: the two information
// blocks the BIOS fills, the function numbers, the status check and the
// controller and mode report.
//
// Every VBE call is INT 10h with AX = 4F00h + function. A call succeeded when
// AX comes back as 004Fh. The report prints to standard output and pauses
// for a key through DOS, so that input and output can both be redirected.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/bios_services.h"
#include "platform/cpu.h"

enum : uint16_t {
    VBE_CALL = 0x4F00,      // AX of function n is VBE_CALL + n
    VBE_STATUS_OK = 0x004F, // AL = 4Fh supported, AH = 00h successful
    VBE_MODE_LIST_END = 0xFFFF,
};

enum : uint8_t {
    VBE_FN_CONTROLLER_INFO = 0x00,
    VBE_FN_MODE_INFO = 0x01,
    VBE_FN_SET_MODE = 0x02,
    VBE_FN_CURRENT_MODE = 0x03,
    VBE_FN_SAVE_RESTORE = 0x04,
    VBE_FN_WINDOW = 0x05,
    VBE_FN_SCAN_LINE = 0x06,
    VBE_FN_DISPLAY_START = 0x07,
};

enum : uint16_t {
    MODE_ATTR_SUPPORTED = 0x0001,  // the mode is supported by the hardware
    MODE_ATTR_GRAPHICS = 0x0010,   // graphics mode (clear: text mode)
};

enum : int8_t {
    MEMORY_MODEL_PLANAR = 3,        // prints its number of planes
    MEMORY_MODEL_DIRECT_COLOR = 6,  // this and above print the colour layout
};

struct __attribute__((packed)) VbeInfoBlock {
    char VESASignature[4];    // "VESA"
    uint16_t VESAVersion;     // major in the high byte, minor in the low byte
    FarAddr OEMStringPtr;
    uint32_t Capabilities;
    FarAddr VideoModePtr;     // 16-bit mode numbers ended by FFFFh
    uint16_t TotalMemory;     // in 64 KB units
    uint8_t Reserved[236];
};
static_assert(sizeof(VbeInfoBlock) == 256, "function 00h fills 256 bytes");
static_assert(offsetof(VbeInfoBlock, VideoModePtr) == 0x0E, "VideoModePtr at 0Eh");
static_assert(offsetof(VbeInfoBlock, TotalMemory) == 0x12, "TotalMemory at 12h");

struct __attribute__((packed)) ModeInfoBlock {
    uint16_t ModeAttributes;
    uint8_t WinAAttributes;
    uint8_t WinBAttributes;
    uint16_t WinGranularity;  // KB
    uint16_t WinSize;         // KB
    uint16_t WinASegment;
    uint16_t WinBSegment;
    FarAddr WinFuncPtr;
    uint16_t BytesPerScanLine;
    uint16_t XResolution;
    uint16_t YResolution;
    uint8_t XCharSize;
    uint8_t YCharSize;
    uint8_t NumberOfPlanes;
    uint8_t BitsPerPixel;
    uint8_t NumberOfBanks;
    uint8_t MemoryModel;
    uint8_t BankSize;
    uint8_t NumberOfImagePages;
    uint8_t Reserved1;
    uint8_t RedMaskSize;
    uint8_t RedFieldPosition;
    uint8_t GreenMaskSize;
    uint8_t GreenFieldPosition;
    uint8_t BlueMaskSize;
    uint8_t BlueFieldPosition;
    uint8_t RsvdMaskSize;
    uint8_t RsvdFieldPosition;
    uint8_t DirectColorModeInfo;
    uint8_t Reserved2[216];
};
static_assert(sizeof(ModeInfoBlock) == 256, "function 01h fills 256 bytes");
static_assert(offsetof(ModeInfoBlock, WinFuncPtr) == 0x0C, "WinFuncPtr at 0Ch");
static_assert(offsetof(ModeInfoBlock, MemoryModel) == 0x1B, "MemoryModel at 1Bh");
static_assert(offsetof(ModeInfoBlock, NumberOfImagePages) == 0x1D, "NumberOfImagePages at 1Dh");
static_assert(offsetof(ModeInfoBlock, RedMaskSize) == 0x1F, "RedMaskSize at 1Fh");
static_assert(offsetof(ModeInfoBlock, DirectColorModeInfo) == 0x27, "DirectColorModeInfo at 27h");

// Names of the memory models 0..7; other values print as MEMORY_MODEL_UNKNOWN.
extern const char* const memory_model_names[8];
extern const char MEMORY_MODEL_UNKNOWN[];

// Display memory in KB: TotalMemory x 64. Kept in 32 bits so that 32 MB and
// more are counted correctly.
extern int32_t vbe_total_kb;

enum : uint8_t { EXIT_FAILURE_STATUS = 1, EXIT_DONE_STATUS = 0 };

// End the program at once through DOS with `status`, whatever the display.
[[noreturn]] void probe_exit(uint8_t status);

// One VBE call: AX = 4F00h + function, other inputs in r.
void vbe_call(uint8_t function, Regs& r);
// As vbe_call, with ES:DI at `block` (256 bytes that the BIOS fills).
void vbe_call_block(uint8_t function, Regs& r, void* block);

// If the call did not return 004Fh: "Function %2Xh failed!!" and exit status 1.
void vbe_check(uint8_t function, const Regs& r);

// The low 8 bits of value as eight binary digits and a 'b', in a static
// buffer that the next call overwrites.
const char* bit_string(uint16_t value);

// Read the information block of `mode` into `info` (function 01h, checked).
void vbe_mode_info(uint16_t mode, ModeInfoBlock& info);

// Print the information of one mode, or nothing when the hardware does not
// support it.
void vbe_report_mode(uint16_t mode);

// Wait for one key without echo (DOS function 07h); its value is ignored.
void probe_pause();

// The report phase: controller information, mode list and every mode.
void probe_report();

// The whole run: the report, then the graphics and scroll tests. Returns the
// exit status of a complete run; failures end the program from inside.
int probe_run();
