// Processor-level services: I/O ports, the interrupt flag, far memory and the
// interrupt thunk through which every BIOS and DOS call goes.
//
// The DOS build issues the real instructions; the host build reaches the
// simulated PC. Subsystem code includes this header and never touches the
// hardware any other way.
#pragma once
#include <stdint.h>

// A real-mode register block for cpu_int: inputs on the way in, results on the
// way out. Byte halves are addressable by their usual names.
struct Regs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si, di, bp;
    uint16_t ds, es;
    uint16_t flags;
};

enum : uint16_t {
    CPU_FLAG_CARRY = 0x0001,  // set by DOS when a function failed
    CPU_FLAG_ZERO = 0x0040,
};

// A 32-bit far address as the interrupt vector table stores it: offset first.
struct FarAddr {
    uint16_t off;
    uint16_t seg;
};
static_assert(sizeof(FarAddr) == 4, "a far address is offset then segment");

// Port I/O (port_in8, port_out8) and the CPU interrupt flag (cpu_cli,
// cpu_sti). Each target's include folder has its own cpu_io.h: inline
// instructions on DOS, so that an interrupt routine pays one instruction per
// access; the simulated PC's devices on the host, where enabling interrupts
// or touching a port is also a point at which pending interrupts are
// delivered.
#include <cpu_io.h>

// Issue software interrupt `vector` with the registers in r; r receives the
// registers as the service left them (flags included). DS and ES are loaded
// as given for the call; the program's own DS and ES are back afterwards.
void cpu_int(uint8_t vector, Regs& r);

// A buffer of the program's own near data handed to a service: how many bytes
// it may touch there, and whether it reads them, writes them, or both.
enum BufferUse : uint8_t {
    BUFFER_IN = 1,      // the service reads the buffer
    BUFFER_OUT = 2,     // the service fills the buffer
    BUFFER_IN_OUT = 3,
};
struct NearBuffer {
    const void* data;   // null: no buffer
    uint16_t length;
    uint8_t use;
};

// As cpu_int, with DS:DX pointing at one buffer and ES:DI at another.
void cpu_int_ptr(uint8_t vector, Regs& r, NearBuffer ds_dx, NearBuffer es_di = NearBuffer{});

// The program's own data segment (the value DS holds).
uint16_t cpu_data_segment();

// Far memory: byte, word and doubleword access at segment:offset.
uint8_t far_peek8(uint16_t seg, uint16_t off);
uint16_t far_peek16(uint16_t seg, uint16_t off);
uint32_t far_peek32(uint16_t seg, uint16_t off);
void far_poke8(uint16_t seg, uint16_t off, uint8_t value);
void far_poke16(uint16_t seg, uint16_t off, uint16_t value);
// Bulk copies and fills within one segment; count bytes from off upwards.
void far_read(uint16_t seg, uint16_t off, void* dst, uint16_t count);
void far_write(uint16_t seg, uint16_t off, const void* src, uint16_t count);
void far_fill(uint16_t seg, uint16_t off, uint8_t value, uint16_t count);
