// Thin named wrappers over the DOS services (INT 21h) the programs use.
// Every wrapper goes through cpu_int or cpu_int_ptr, so both targets run the
// same code here; only the thunk underneath differs.
#pragma once
#include "platform/cpu.h"
#include "platform/dos_services.h"

// Open modes (AL of function 3Dh).
enum : uint8_t {
    DOS_OPEN_READ = 0x00,
    DOS_OPEN_WRITE = 0x01,
    DOS_OPEN_READ_WRITE = 0x02,
};

// File attributes.
enum : uint16_t {
    DOS_ATTR_NORMAL = 0x00,
    DOS_ATTR_READ_ONLY = 0x01,
    DOS_ATTR_HIDDEN = 0x02,
    DOS_ATTR_SYSTEM = 0x04,
    DOS_ATTR_DIRECTORY = 0x10,
    DOS_ATTR_ARCHIVE = 0x20,
};

enum : int16_t { DOS_STDOUT = 1 };

// Every function that can fail returns -1 for the failure; the DOS error code
// is then in dos_last_error.
extern uint16_t dos_last_error;

int16_t dos_open(const char* name, uint8_t mode);          // handle, or -1
int16_t dos_create(const char* name, uint16_t attributes); // create or truncate; handle, or -1
int32_t dos_read(int16_t handle, void* buffer, uint16_t count);         // bytes read, or -1
int32_t dos_write(int16_t handle, const void* buffer, uint16_t count);  // bytes written, or -1
int16_t dos_close(int16_t handle);                         // 0, or -1
int16_t dos_commit(int16_t handle);                        // flush to the disk; 0, or -1
int16_t dos_delete(const char* name);                      // 0, or -1
int16_t dos_rename(const char* from, const char* to);      // 0, or -1
int16_t dos_get_attributes(const char* name);              // attributes, or -1 (no such file)

// Memory blocks from DOS, in paragraphs of 16 bytes.
uint16_t dos_alloc(uint16_t paragraphs);                   // segment, or 0
int16_t dos_free(uint16_t segment);                        // 0, or -1
uint16_t dos_largest_free();                               // largest block DOS could give

// The program's command tail (the text after its name, without the CR) into
// buffer, at most size - 1 bytes and a NUL; returns the length copied.
uint16_t dos_command_tail(char* buffer, uint16_t size);

// Running a child program and waiting for it (functions 4B00h and 4Dh), with
// a copy of our environment. `tail` is the command tail without its length
// byte and CR (at most DOS_TAIL_MAX bytes are passed). Returns -1 when DOS
// did not run the program (the error in dos_last_error), else the child's
// return code: termination type in the high byte (0 normal, 1 Ctrl-C,
// 2 critical error, 3 stayed resident), exit code in the low byte. On DOS the
// image above __swap_start (all but the exec call, the handlers that stay
// hooked and their data) waits in extended memory (XMS) meanwhile, so that
// the child gets the memory it held (platform/dos/exec.cpp).
enum : uint16_t { DOS_TAIL_MAX = 126 };
int32_t dos_exec(const char* path, const char* tail);
// How the program ends when it cannot go on after the child (on DOS: the
// child stayed resident right above our block, which then cannot grow back,
// or the copy in extended memory is damaged or lost, or the memory chain is
// broken): it hangs up the serial line at uart_base (a break of 3 to 4
// ticks, a quiet line as long, then the UART's interrupt enable and modem
// control registers to 0: DTR, RTS and OUT2 down; base 0: no line; the
// waits also end after a bounded number of port reads, should the timer not
// tick), puts the vectors listed back (number 0: none), writes pic_mask into
// the 8259's mask register, prints "Not enough memory to return from the
// game" (or "The game damaged the copy of VSMODEM kept in extended memory",
// or that of the memory) and ends the program with exit_status. Wherever
// the image itself is there to run it (it came back in place, or into
// another block), the whole way back of platform/exec_return.h runs first;
// where it is not (no memory for it, or its copy lost), the part that stays
// in memory does only this. The program fills it in before dos_exec.
enum : uint8_t { EXEC_LOST_VECTORS = 3 };
struct __attribute__((packed)) ExecLostVector {
    uint8_t number;
    FarAddr address;
};
struct __attribute__((packed)) ExecLost {
    uint16_t uart_base;
    uint8_t pic_mask;
    uint8_t exit_status;
    ExecLostVector vectors[EXEC_LOST_VECTORS];
};
extern ExecLost dos_exec_lost;
// The command tail as a parameter block points to it: a length byte, the
// text cut to DOS_TAIL_MAX bytes, and a CR, into `out` (DOS_TAIL_MAX + 2 bytes).
void dos_tail_bytes(uint8_t* out, const char* tail);

// The value of environment variable `name` (upper case, as DOS keeps names)
// into buffer, at most size - 1 bytes and a NUL; 1 when it is set, else 0.
int16_t dos_env_value(const char* name, char* buffer, uint16_t size);
// Where a program file `name` is found: the current directory first, then
// each directory of PATH in turn. 1 with the name to run in path, else 0.
int16_t dos_find_program(const char* name, char* path, uint16_t size);

FarAddr dos_get_vector(uint8_t vector);
void dos_set_vector(uint8_t vector, FarAddr handler);

// A DOS memory block's header, the paragraph below the block.
enum : uint8_t {
    MCB_MIDDLE = 'M',  // its signature: more blocks follow
    MCB_LAST = 'Z',    // the last block
};
enum : uint16_t {
    MCB_OWNER = 1,  // the owner's PSP; 0: free
    MCB_SIZE = 3,   // paragraphs after the header
    MCB_FREE = 0,
};

// Who holds the memory at `address`, by the DOS memory chain from
// `first_block`: a free block, a block that the program whose PSP is `psp`
// owns (its image or environment), another program's block, or none of the
// chain's (DOS's own below it, an adapter or ROM above it). Unknown where
// the walk finds the chain broken.
enum DosHolder : uint8_t {
    DOS_HELD_BY_OTHER,
    DOS_HELD_FREE,
    DOS_HELD_BY_US,
    DOS_HELD_OUTSIDE,
    DOS_HELD_UNKNOWN,
};
DosHolder dos_memory_holder_in(uint16_t first_block, uint16_t psp, FarAddr address);
// The same for this program, from the chain DOS gives now (function 52h);
// unknown where DOS gives none.
DosHolder dos_memory_holder(FarAddr address);

// Console: standard input status (function 0Bh; DOS also checks Ctrl-C
// there), a key without echo (function 07h), bytes to standard output as
// they are. Text goes to standard output through stdout_write and its
// relatives (platform/fmt.h), which end lines the DOS way.
uint8_t dos_stdin_ready();                                 // 0FFh when a character waits
uint8_t dos_read_key_no_echo();
void dos_write_stdout(const char* bytes, uint16_t length);
