// The simulated PC under the host build.
//
// A 1 MB memory image with the interrupt vector table, the BIOS data area,
// text video memory and the graphics window; the BIOS video, keyboard and
// clock services; the DOS services the programs use (files in the current
// directory, memory blocks, vectors, exec, the console); I/O port devices;
// and the delivery of interrupts to handlers installed through isr_entry.
//
// Tests drive it directly: they reset the machine, queue keys, move the clock,
// look at the screen cells and at what went to standard output, and make DOS
// calls fail. The terminal front end hooks the key waits and the bell.
#pragma once
#include <stdint.h>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/cpu.h"
#include "platform/isr.h"

namespace sim {

constexpr uint32_t MEMORY_SIZE = 0x110000;  // 1 MB and the area just above it
extern uint8_t memory[MEMORY_SIZE];

// Where things live in the image.
constexpr uint16_t SEG_TRANSFER = 0x0100;  // 64 KB where cpu_int_ptr copies near buffers
constexpr uint16_t SEG_ARENA_FIRST = 0x1200;  // DOS memory blocks are carved from here
constexpr uint16_t SEG_ARENA_END = 0xA000;
constexpr uint16_t SEG_ROM = 0xF000;       // default BIOS handlers and tables
constexpr uint16_t SEG_HOST_ISR = 0xC800;  // entry stubs of isr_entry: offset = slot * 16 (below the BIOS)

inline uint32_t linear(uint16_t seg, uint16_t off) { return ((uint32_t)seg << 4) + off; }
inline uint8_t* at(uint16_t seg, uint16_t off) { return &memory[linear(seg, off)]; }

struct MachineConfig {
    bool monochrome = false;  // 80x25 monochrome adapter (equipment bits 4-5 = 11b)
    uint8_t columns = 80;
    uint8_t rows = 25;        // the BIOS byte 0040:0084 holds rows - 1
    uint8_t video_mode = 3;
};

// A fresh machine: memory cleared, BDA and vectors set, no keys, clock at 0,
// no files open, no hooks, the DOS arena empty. Files on the host are not
// touched: tests change into a directory of their own.
void reset(const MachineConfig& config = MachineConfig{});

// DOS alone as reset leaves it: no files open, the arena empty, no disk or
// error settings, no exec or DOS call hook; memory, the environment block included,
// stays as it is. For a caller that knows the program touched
// nothing else of the machine (the configuration reader's fuzzer, which
// reads thousands of files a second).
void reset_dos();

// Set the BIOS bytes of the text screen without clearing it.
void set_text_geometry(uint8_t columns, uint8_t rows);

// ---- The program's ending -------------------------------------------------

// Thrown when the program ends through DOS (INT 21h AH=4Ch, or DOS's own
// default Ctrl-C or critical-error handling).
struct ProgramExit {
    uint8_t status;
    std::string why;
};

// Thrown when a test's keys are used up and the program waits for another.
struct OutOfKeys {};

// ---- Keyboard ---------------------------------------------------------------

// Queue a keystroke as the BIOS keeps it: scan code in the high byte,
// character in the low byte.
void key_push(uint16_t bios_key);
// Queue a KeyCode value: 1-255 a character (scan code 0), 256+ an extended key.
void key_push_code(int16_t key);
// Ctrl-Break: a 0000h keystroke and a break for DOS to notice.
void key_push_ctrl_break();
size_t keys_waiting();
void keys_clear();

// Called when the program waits for a key and none is queued. The hook may
// queue keys; if it queues none, the wait throws OutOfKeys. Without a hook the
// wait throws at once.
extern std::function<void()> on_key_wait;
// Called whenever the program polls the keyboard (INT 16h AH=01h, INT 21h
// AH=0Bh) and whenever it reads the tick count, so that a front end can take
// typed keys and refresh the display during busy loops.
extern std::function<void()> on_poll;

// ---- Clock --------------------------------------------------------------------

// The BIOS tick count at 0040:006Ch, about 18.2 ticks a second. It follows
// the simulated timeline (platform/host/uart.h): one tick every
// 65536 / 1193182 s, back to 0 with the midnight flag set after 1800B0h.
uint32_t ticks();
void set_ticks(uint32_t value);
// Move the timeline on to the count-th tick from now; devices act and
// interrupts are delivered on the way.
void advance_ticks(uint32_t count);
// Each read of the tick count by the program first adds this many ticks, so
// that busy waits in tests end (0: the count moves only as far as the
// timeline does, by port accesses and devices).
extern uint32_t ticks_per_read;
// Each read of the tick count also moves the timeline on this many
// microseconds (a pass of a busy loop), so that waits end on a clock that
// runs at the timeline's own pace (0: no time).
extern uint32_t us_per_tick_read;
// Take the tick count from the host's monotonic clock from now on (the
// terminal run). A test may give a clock of its own, in microseconds, to
// move the host's time in steps of its choosing.
void use_monotonic_clock(uint64_t (*host_clock_us)() = nullptr);
// For a front end whose key wait blocks: called now and then while the
// program waits for a key, so that the machine's time goes on meanwhile
// (with the monotonic clock the timeline catches up with it, and the devices
// on the serial lines act: a modem turns an incoming call away at once
// while DTR is low). Nothing happens on the simulated clock.
void let_time_pass();
bool on_host_clock();  // use_monotonic_clock was called

// ---- Display ------------------------------------------------------------------

uint16_t text_segment();  // B000h on a monochrome adapter, else B800h
int columns();            // from the BIOS data area
int rows();
uint8_t cell_char(int column, int row);
uint8_t cell_attr(int column, int row);
std::string row_text(int row);  // the characters of one row, as bytes
int cursor_column();
int cursor_row();
bool cursor_visible();          // the cursor is on a cell of the screen

// Every write into text video memory beyond the cells of the screen is
// recorded here; tests fail on any entry.
extern std::vector<std::string> violations;

extern int bell_count;
extern std::function<void()> on_bell;

// Everything written to standard output, also shown on the screen as DOS would.
extern std::string stdout_text;

// Number of INT 10h AH=00h (set mode) calls, and the last mode set.
extern int mode_sets;
// The border (overscan) colour INT 10h AX=1001h sets and AX=1008h reads.
extern uint8_t border_colour;

// Extension points for adapters beyond the text screen (VBE and the like):
// return true when the call was handled.
extern std::function<bool(Regs&)> int10_extension;

// ---- DOS ---------------------------------------------------------------------

// After this many more bytes, writes to files fall short (a full disk);
// negative: no limit.
extern long disk_space;
// While set, a write past disk_space is reported as complete all the same
// and what does not fit is lost, as behind a write-behind cache or a network
// redirector: only reading the file back shows what reached the disk.
extern bool disk_full_unreported;

// Power lost, reset pressed: thrown once power_off_after_dos_calls more DOS
// calls have completed (0: never). Host files keep what the calls wrote.
struct PowerOff {};
extern long power_off_after_dos_calls;

// While set, DOS keeps its files in memory_files instead of the host's
// current directory (a fuzzer reads thousands of files a second this way).
// Names are upper case, without a drive. Neither is touched by reset: like
// the host's files, they are the disk, not the machine.
struct MemoryFile {
    std::string bytes;
    bool read_only = false;
};
extern bool files_in_memory;
extern std::map<std::string, MemoryFile> memory_files;
// While set, every file function meets a critical error (drive not ready):
// DOS calls INT 24h and fails the function when the handler answers "fail".
extern bool critical_errors;
// Number of times DOS would have asked "Abort, Retry, Fail?" itself.
extern int critical_error_prompts;

// Load-and-execute: the hook receives the program path and the command tail
// (without its length byte and CR) and returns the child's exit status
// (termination type in the high byte), or -1 when DOS could not run it.
extern std::function<int(const std::string& path, const std::string& tail)> on_exec;
// While set, the program's image cannot come back in place once the child
// has run (on DOS: the child stayed resident right above the program's
// block, which then cannot grow back, and the image comes back into another
// block): dos_exec runs its whole way back, then ends the program as
// dos_exec_lost says.
extern bool exec_image_lost;
// While set, the image comes back but is not the one that went out (on DOS:
// the child freed the program's XMS block, or took and filled it again).
extern bool exec_copy_damaged;
// The current drive (0: A; C at a reset) and directory (without the drive
// and the first '\\', upper case; the root at a reset) that functions 0Eh,
// 19h, 3Bh and 47h keep. Files are looked for in the same place whatever
// they say.
extern uint8_t current_drive;
extern std::string current_directory;

// Called after each DOS function (INT 21h) with the registers it was
// asked with. DOS runs with interrupts enabled, so a test can play here a
// handler of another program that ran meanwhile.
extern std::function<void(const Regs&)> on_dos_call;

// The program's environment: "NAME=value" strings (after a reset it has none).
void set_environment(const std::vector<std::string>& variables);

// Paragraphs currently allocated from the DOS arena.
uint32_t dos_allocated_paragraphs();
// The program's PSP segment (function 62h), and its memory block's header
// just below it.
constexpr uint16_t SEG_PROGRAM_PSP = 0x1100;
// Function 52h: the segment of the DOS memory chain's first block header,
// which a test writes into memory itself; 0 (after reset): DOS gives no
// chain (ES:BX left 0).
extern uint16_t first_memory_block;

// ---- Ports and interrupts -----------------------------------------------------

struct PortDevice {
    std::function<uint8_t(uint16_t port)> in;
    std::function<void(uint16_t port, uint8_t value)> out;
};
// Attach a device to ports first .. first + count - 1. Unclaimed ports read FFh.
void attach_ports(uint16_t first, uint16_t count, PortDevice device);
// An ISA bus whose data lines keep the last value driven on them: a port
// that nothing answers then reads the value last written to any port, not
// FFh (off after reset).
extern bool bus_hold;
// What a read of a port that nothing answers gives.
uint8_t empty_bus_read();

extern bool interrupts_enabled;
// Called when the program enables interrupts or polls a port, the points at
// which pending hardware interrupts are delivered.
extern std::function<void()> on_interrupt_window;

// Run the handler that vector `vector` points to, as the CPU would for INT n
// or a hardware interrupt. Returns false when the vector points to the
// machine's default handler (nothing of the program's runs).
bool invoke_vector(uint8_t vector, IntFrame& frame);
// The same for a handler's address (a vector saved by the program).
bool invoke_handler(FarAddr handler, IntFrame& frame);
// The entry of another program's handler of a hardware interrupt (a mouse
// driver's, say): what a vector holds to reach `body`. One such handler at a
// time.
FarAddr foreign_handler_entry(IsrBody body);

// Service dispatch used by cpu_int.
void interrupt(uint8_t vector, Regs& r);

}  // namespace sim
