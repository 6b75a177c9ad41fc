// A stand-in for the game, for tests and for trying a call by hand; never
// shipped as the game.
//
// Started as the launcher starts the game (command tail " PORTX base,irq
// CTS|NOCTS DUEL|WING"), it drives the UART at that base itself, polled, as
// the game does. With a plan file VSIEGE.INI in the current directory it
// follows the plan and writes what it found to VSIEGE.LOG; without one it
// shows the live line (what the far side sends, what the user types) until ESC.
//
// Plan lines (a keyword and its value):
//   send TEXT     the line to send to the far side (with a CR), repeated until
//                 the far side's line has arrived, and for a while after
//   expect TEXT   the far side's line to wait for
//   limit N       ticks to wait for it (default 546, 30 s)
//   carrier 1     then wait (within the limit) for the carrier to drop;
//   carrier 2     the same with DSR, the far side's DTR on a null-modem cable
//   resident 1    end by staying resident (function 31h), keeping its memory
//   guards 1      call the inherited INT 23h and INT 24h handlers, as DOS does
//   dump 1        write the first 4 KB of the parent's memory block to VSIEGE.MEM
//   mode N        end in BIOS video mode N (decimal), as a game may leave the screen
//   exit N        the exit code (default 0)
// What the game leaves behind at its end (decimal values), as a careless
// game may:
//   irq N         the line's IRQ vector hooked to a handler in its own memory
//                 (EOI, IRET), the UART's IER set to N (1: receive
//                 interrupts), OUT2 on and the IRQ unmasked at the 8259
//   tick 1        INT 1Ch hooked to an IRET in its own memory
//   dos 1         INT 21h hooked to a jump on to DOS in its own memory
//   mask N        the master 8259's mask set to N (255: every IRQ masked)
//   page N        text page N shown (INT 10h AH=05h)
//   cursor N      the cursor shape N (CH start line, CL end line; 8192 hides it)
//   border N      the border colour N (INT 10h AX=1001h)
//   parent N      the memory block of the program that started it shrunk to
//                 N paragraphs, or freed with 0
//   header 1      the signature of a memory block header overwritten: the
//                 free block it leaves right above its own, after shrinking
//   drive N       the current drive N (0: A, 3: D)
//   cd NAME       the current directory changed to NAME, as games change to
//                 their data folder
//   slave N       the slave 8259's mask set to N
//   speaker 1     the speaker on (port 61h bits 0 and 1)
//   oneshot 1     PIT channel 0 in one-shot mode (mode 0): one tick more, then none
//   rate N        PIT channel 0 in its usual mode 3 with count N (1193: 1,000
//                 ticks a second), as a game that speeds the timer up leaves it
//   vesa N        VESA mode N (INT 10h AX=4F02h; 257 is 640 x 480, 256 colours)
//   text 1        in text mode: the DAC faded to black, the BIOS's default
//                 palette loading switched off, a font of its own, the CRTC
//                 start address moved, the screen blanked through the
//                 sequencer, blink off
//   tsr 1         a resident program of its own left behind: a block of
//                 memory that owns itself, with an INT 2Fh handler in it that
//                 answers AX=D7A0h with AL=FFh and chains everything else
//   freed 1       INT 09h and INT 10h hooked to handlers (jumps on to the
//                 handlers found) in a memory block it then frees
//   xms N         the parent's XMS block freed; N is the offset in the
//                 parent's memory of the handle (the launcher's swap record)
//   xmsfill 1     with xms: the block taken again at the same size and filled
//   timer 1       the end from inside its own timer interrupt handler (INT
//                 08h), with INT 21h AH=4Ch before any end of interrupt: IRQ 0
//                 is left in service (after all the other leftovers)
// The log: "tail", "uart" (MCR, LCR, IER, divisor, MSR in hex), "checks"
// (ok or what is wrong), "pic" (the master 8259's mask it found, in hex),
// "env" (the value of VSTEST), "received", "first" (the first line that
// came, before its CR or LF, bytes that are not printable as \xHH), "carrier",
// "free" (largest free memory block, paragraphs), "parent" (paragraphs of
// memory the parent program holds), "guards" (with guards 1: what the
// handlers did), "started" (the BIOS tick count as it began), "exit".
#pragma once
#include <stdint.h>

// Runs the stand-in on the command tail; returns its exit code.
uint8_t standin_game(const char* tail);

// The XMS block whose handle is the word at `offset` in the parent's memory
// freed, then with `refill` taken again at its size and filled with bytes of
// our own; each target its own (the simulated PC has no XMS: nothing).
void standin_free_parent_xms(uint16_t offset, bool refill);
