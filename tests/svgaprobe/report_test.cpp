// The controller and mode report: exact texts over several adapters.
#include "svgaprobe/vbe.h"
#include "tests/svgaprobe/probe_fixture.h"

using vbe_sim::graphics_mode;
using vbe_sim::Mode;
using vbe_sim::text_mode;

namespace {

const char HEADER[] = "Function 00h - Return Super VGA information:\n\n";
const char MODES_HEADER[] = "\nFunction 01h - Return SuperVGA mode information\n\n";

// The report prints only the pause for a mode whose bit 0 is clear. The list tests use such modes
// to keep the expected text short.
Mode unsupported(uint16_t number) {
    Mode m = graphics_mode(number, 640, 480, 8, 4);
    m.info.ModeAttributes = 0x1A;  // bit 0 clear
    return m;
}

}  // namespace

// The upper byte is dropped, not folded in: 0180h shows as 10000000b and FF01h as 00000001b.
TEST(BitString, ShowsTheLowEightBitsAndAb) {
    struct Case { uint16_t value; const char* text; } cases[] = {
        {0x001B, "00011011b"}, {0x0000, "00000000b"}, {0x00FF, "11111111b"},
        {0x0180, "10000000b"}, {0xFF01, "00000001b"},
    };
    for (auto& c : cases) EXPECT_STREQ(bit_string(c.value), c.text) << c.value;
}

// Memory is reported as units x 64 KB. 512 units give 32768, just past a signed 16-bit number, and
// FFFFh units give 4194240. The minor version is masked to four bits, so 15h shows as 5.
TEST_F(ProbeTest, ControllerLinesForEachVersionAndMemorySize) {
    struct Case {
        uint16_t version;
        uint16_t memory;
        uint32_t capabilities;
        const char* expected;
    } cases[] = {
        {0x0102, 16, 0x00000000,
         "VBE Version:  1.2\nOEMString:    Test Card\nCapabilities: 00000000b (0000h)\nTotal Memory: 1024 Kb\n"},
        {0x0200, 32, 0x00000003,
         "VBE Version:  2.0\nOEMString:    Test Card\nCapabilities: 00000011b (0003h)\nTotal Memory: 2048 Kb\n"},
        // 3.0; only the low 16 bits of the capabilities, only 8 in the bit string
        {0x0300, 64, 0x0001FF01,
         "VBE Version:  3.0\nOEMString:    Test Card\nCapabilities: 00000001b (FF01h)\nTotal Memory: 4096 Kb\n"},
        // a minor byte of 10h or more shows its low four bits
        {0x0215, 4, 0, "VBE Version:  2.5\nOEMString:    Test Card\nCapabilities: 00000000b (0000h)\nTotal Memory: 256 Kb\n"},
        // 32 MB and more are counted past 16 bits
        {0x0300, 512, 0, "VBE Version:  3.0\nOEMString:    Test Card\nCapabilities: 00000000b (0000h)\nTotal Memory: 32768 Kb\n"},
        {0x0300, 0xFFFF, 0,
         "VBE Version:  3.0\nOEMString:    Test Card\nCapabilities: 00000000b (0000h)\nTotal Memory: 4194240 Kb\n"},
    };
    for (auto& c : cases) {
        adapter.version = c.version;
        adapter.total_memory = c.memory;
        adapter.capabilities = c.capabilities;
        adapter.oem = "Test Card";
        // Without modes the rest of the report is fixed text, so the whole output can be compared.
        adapter.modes.clear();
        start();
        EXPECT_EQ(run(probe_report), -1);
        // The -1 means that the report returned normally and did not exit.
        EXPECT_EQ(out(), std::string(HEADER) + c.expected + "\nAvailable Modes:\n\n\n\nPress any key.\n" + MODES_HEADER)
            << std::hex << c.version;
        EXPECT_EQ(vbe_total_kb, (int32_t)c.memory * 64);
    }
}

// The line break belongs to the tenth number itself, not to the eleventh. A list of exactly ten
// therefore ends with three line feeds, one more than a list of nine.
TEST_F(ProbeTest, ModeListBreaksAfterEveryTenthNumberAndPausesForEveryMode) {
    struct Case { int modes; const char* list; } cases[] = {
        {0, "\n\nPress any key.\n"},
        {9, "0100h 0101h 0102h 0103h 0104h 0105h 0106h 0107h 0108h \n\nPress any key.\n"},
        {10, "0100h 0101h 0102h 0103h 0104h 0105h 0106h 0107h 0108h 0109h \n\n\nPress any key.\n"},
        {11, "0100h 0101h 0102h 0103h 0104h 0105h 0106h 0107h 0108h 0109h \n010Ah \n\nPress any key.\n"},
    };
    for (auto& c : cases) {
        adapter.modes.clear();
        // Numbers run upward from 100h, so the eleventh mode is 010Ah.
        for (int i = 0; i < c.modes; ++i) adapter.modes.push_back(unsupported((uint16_t)(0x100 + i)));
        start();
        ASSERT_EQ(run(probe_report), -1);
        std::string text = out();
        // 18 is the length of the heading including its two line feeds; the comparison starts at
        // the first mode number.
        size_t list = text.find("Available Modes:\n\n") + 18;
        std::string unsupported_modes;
        for (int i = 0; i < c.modes; ++i) unsupported_modes += "\nPress any key.\n";  // nothing but the pause
        EXPECT_EQ(text.substr(list), c.list + std::string(MODES_HEADER) + unsupported_modes) << c.modes;
        // One pause follows the list and one follows each mode, even an unsupported one.
        EXPECT_EQ(pauses.size(), (size_t)(1 + c.modes));
        EXPECT_EQ(vbe_sim::count_calls(VBE_FN_MODE_INFO), (size_t)c.modes);
    }
}

// Uses mode 101h of the default adapter and calls the block printer directly, without the
// controller report before it. Labels are compared letter by letter, spelling and spacing
// included. 280h is 640 bytes per line.
TEST_F(ProbeTest, GraphicsModeBlock) {
    start();
    vbe_report_mode(0x101);
    EXPECT_EQ(out(),
              "\nMode number:     0101h\n"
              "ModeAttributes:  00011111b (001Fh)\n"
              "WinAAttributes:  00000111b (0007h)\n"
              "WinBAttributes:  00000000b (0000h)\n"
              "WinGranulatiry:  64\n"
              "WinSize:         64\n"
              "WinASegment:     A000h\n"
              "WinBSegment:     0000h\n"
              "WinFuncPtr:      C000:0080\n"
              "Resolution:      640 x 480 x 8 bits per pixel (280h BytesPerLine)\n"
              "MemoryModel:     Packed Pixel\n"
              "CharSize:        8 x 16\n"
              "NumberOfPages:   6\n");
}

// The character size moves into the Resolution line, and the MemoryModel line is left out as well.
// The attributes 0Fh differ from the graphics mode's 1Fh in bit 4, the VBE flag for graphics.
TEST_F(ProbeTest, TextModeBlockHasNoCharSizeLine) {
    adapter.modes = {text_mode(0x109, 132, 25)};
    start();
    vbe_report_mode(0x109);
    EXPECT_EQ(out(),
              "\nMode number:     0109h\n"
              "ModeAttributes:  00001111b (000Fh)\n"
              "WinAAttributes:  00000111b (0007h)\n"
              "WinBAttributes:  00000000b (0000h)\n"
              "WinGranulatiry:  32\n"
              "WinSize:         32\n"
              "WinASegment:     B800h\n"
              "WinBSegment:     0000h\n"
              "WinFuncPtr:      C000:0080\n"
              "Resolution:      132 x 25 Text Mode (8 x 16 charsize)\n"
              "NumberOfPages:   1\n");
}

// Byte fields are taken as signed: 87h prints as FF87h, while its bit string still shows only the
// low eight bits. 88h as a character width becomes 136 - 256 = -120. The pages line prints the
// field plus one, so FEh, which is -2, gives -1.
TEST_F(ProbeTest, ByteFieldsWidenWithTheirSign) {
    Mode m = graphics_mode(0x1FF, 640, 480, 8, 4);
    m.info.WinAAttributes = 0x87;
    m.info.WinBAttributes = 0x80;
    m.info.XCharSize = 0x88;
    m.info.MemoryModel = 0x81;  // negative: no name, no direct-colour lines
    // A mask size is filled in to show that it does not bring up the colour lines by itself; the
    // memory model decides.
    m.info.RedMaskSize = 8;
    m.info.NumberOfImagePages = 0xFE;
    // This field is a 16-bit word, so it prints as 8000h without any sign extension.
    m.info.BytesPerScanLine = 0x8000;
    adapter.modes = {m};
    start();
    vbe_report_mode(0x1FF);
    EXPECT_EQ(out(),
              "\nMode number:     01FFh\n"
              "ModeAttributes:  00011111b (001Fh)\n"
              "WinAAttributes:  10000111b (FF87h)\n"
              "WinBAttributes:  10000000b (FF80h)\n"
              "WinGranulatiry:  64\n"
              "WinSize:         64\n"
              "WinASegment:     A000h\n"
              "WinBSegment:     0000h\n"
              "WinFuncPtr:      C000:0080\n"
              "Resolution:      640 x 480 x 8 bits per pixel (8000h BytesPerLine)\n"
              "MemoryModel:     Unknown\n"
              "CharSize:        -120 x 16\n"
              "NumberOfPages:   -1\n");
}

// Model 3 adds the number of planes to its name, while 6, 7 and the unnamed 8 are followed by the
// colour component lines. These sizes and the colour info are signed bytes as well: 90h gives 144
// - 256 = -112 and 82h gives 130 - 256 = -126.
TEST_F(ProbeTest, MemoryModelLines) {
    Mode planar = graphics_mode(0x102, 800, 600, 4, 3);
    Mode rgb = graphics_mode(0x112, 640, 480, 24, 6);
    Mode yuv = graphics_mode(0x120, 640, 480, 16, 7);
    yuv.info.RedMaskSize = 0x90;
    yuv.info.DirectColorModeInfo = 0x82;
    Mode beyond = graphics_mode(0x121, 640, 480, 8, 8);
    struct Case { Mode mode; const char* model_and_after; } cases[] = {
        {planar, "MemoryModel:     4-plane planar (4 planes)\nCharSize:        8 x 16\nNumberOfPages:   1\n"},
        {rgb,
         "MemoryModel:     Direct Color RGB\nCharSize:        8 x 16\n"
         "Red Component:   8 bits, position 16\nGreen Component: 8 bits, position 8\n"
         "Blue Component:  8 bits, position 0\nRsvd Component:  0 bits, position 0\n"
         "DirectColorInfo: 00000000b (0)\nNumberOfPages:   1\n"},
        {yuv,
         "MemoryModel:     Direct Color YUV\nCharSize:        8 x 16\n"
         "Red Component:   -112 bits, position 0\nGreen Component: 0 bits, position 0\n"
         "Blue Component:  0 bits, position 0\nRsvd Component:  0 bits, position 0\n"
         "DirectColorInfo: 10000010b (-126)\nNumberOfPages:   1\n"},
        // past the name table but positive: no name, the direct-colour lines
        {beyond,
         "MemoryModel:     Unknown\nCharSize:        8 x 16\n"
         "Red Component:   0 bits, position 0\nGreen Component: 0 bits, position 0\n"
         "Blue Component:  0 bits, position 0\nRsvd Component:  0 bits, position 0\n"
         "DirectColorInfo: 00000000b (0)\nNumberOfPages:   1\n"},
    };
    for (auto& c : cases) {
        adapter.modes = {c.mode};
        start();
        vbe_report_mode(c.mode.number);
        std::string text = out();
        size_t at = text.find("MemoryModel:");
        // Stops here when the line is missing, because substr with npos would throw.
        ASSERT_NE(at, std::string::npos);
        // The lines before the memory model are left to the block tests above.
        EXPECT_EQ(text.substr(at), c.model_and_after) << std::hex << c.mode.number;
    }
}

// Each case breaks one step of the report, and the output must stop with that step's message. The
// heading comes first in all of them, since it is printed before function 00h is called.
TEST_F(ProbeTest, ReportFailures) {
    struct Case {
        const char* name;
        std::function<void(vbe_sim::Adapter&)> setup;
        const char* output;
    } cases[] = {
        {"no VBE", [](vbe_sim::Adapter& a) { a.present = false; }, "Function  0h failed!!\n"},
        {"function 00h fails", [](vbe_sim::Adapter& a) { a.failing = 1 << 0; }, "Function  0h failed!!\n"},
        {"bad signature", [](vbe_sim::Adapter& a) { a.signature[3] = 'B'; }, "Invalid signature!!\n"},
        {"function 01h fails",
         [](vbe_sim::Adapter& a) {
             a.failing = 1 << 1;
             // Keeps only mode 0100h, so that the list before the failing call is one short line.
             a.modes.resize(1);
             a.oem = "X";
         },
         "VBE Version:  2.0\nOEMString:    X\nCapabilities: 00000000b (0000h)\nTotal Memory: 2048 Kb\n"
         "\nAvailable Modes:\n\n0100h \n\nPress any key.\n"
         "\nFunction 01h - Return SuperVGA mode information\n\nFunction  1h failed!!\n"},
    };
    for (auto& c : cases) {
        // Each case starts from the default adapter again, otherwise the defects of earlier cases
        // would add up.
        adapter = vbe_sim::default_adapter();
        c.setup(adapter);
        start();
        // Goes through probe_run, not probe_report, to show that a failed report ends the program
        // with status 1 and the graphics phase is never reached.
        EXPECT_EQ(run(probe_run), 1) << c.name;
        EXPECT_EQ(out(), std::string(HEADER) + c.output) << c.name;
        EXPECT_EQ(vbe_sim::count_calls(VBE_FN_SET_MODE), 0u) << c.name;
    }
}
