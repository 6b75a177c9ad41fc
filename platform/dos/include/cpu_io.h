// Port I/O and the interrupt flag of the DOS build: one instruction each,
// inline, so that the serial interrupt routine stays short.
#pragma once
#include <stdint.h>

inline uint8_t port_in8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void port_out8(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void cpu_cli() { asm volatile("cli" : : : "memory"); }
inline void cpu_sti() { asm volatile("sti" : : : "memory"); }
