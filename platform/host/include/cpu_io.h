// Port I/O and the interrupt flag of the host build: the simulated PC's
// devices (platform/host/cpu.cpp). Each port access takes a little simulated
// time, and it and cpu_sti are the points at which pending device interrupts
// are delivered.
#pragma once
#include <stdint.h>

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
void cpu_cli();
void cpu_sti();
