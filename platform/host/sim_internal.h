// Pieces of the simulated PC shared between its source files.
#pragma once
#include "platform/host/sim.h"

namespace sim {

bool key_peek(uint16_t& key);  // the next keystroke without taking it
uint16_t key_wait();           // take the next keystroke, waiting through on_key_wait
void clock_before_read();      // bring the tick count up to date before the program reads it
uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);
// The entries of isr_entry's slots, one more for irq_entry's body, and one
// for another program's handler (foreign_handler_entry).
constexpr uint8_t HOST_ISR_IRQ_SLOT = ISR_SLOT_COUNT;
constexpr uint8_t HOST_ISR_FOREIGN_SLOT = ISR_SLOT_COUNT + 1;
constexpr uint8_t HOST_ISR_SLOTS = ISR_SLOT_COUNT + 2;
FarAddr host_isr_entry(uint8_t slot, IsrBody body);

void bios_video(Regs& r);
void bios_keyboard(Regs& r);
void teletype(uint8_t ch);  // INT 10h AH=0Eh on page 0
void check_text_write(uint32_t linear_address, uint32_t count);

void dos_service(Regs& r);
bool& dos_break_pending();
const MachineConfig& machine_config();  // the configuration of the last reset

}  // namespace sim
