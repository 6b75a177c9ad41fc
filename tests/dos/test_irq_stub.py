"""The serial interrupt of VSMODEM.COM as a real 8259 sees it: the linked
program run in an emulated 386 (stub_emulation.py), opened by com_open, then
interrupted on each path its entry stub has. DOSBox 0.74's 8259 lets the IRQ
through again even without its end of interrupt, so only this shows which
8259 port gets which command: the master's in-service register must end as
it was before the IRQ, IRQ 5's bit kept where the serial IRQ came inside
IRQ 5's handler. And the interrupted program gets back every register, its
FLAGS and SS:ESP (a dirty upper half included), on the path that jumps on to
another handler as well."""
import os
import unittest

import dostest
import stub_emulation as emu
from stub_emulation import FOUND_OFF, FOUND_SEG

IRQ5 = 0x20
NON_SPECIFIC, SPECIFIC_IRQ7 = (0x20, 0x20), (0x20, 0x67)

# name, channel, mask at open, IRQ 4's vector at another program's handler
# in RAM before the open, the master's in-service bits when the IRQ comes,
# a spurious IRQ 7 (the UART shows nothing), the commands the stub sends.
PATHS = [
    ("its own IRQ 4 on the master, inside IRQ 5's handler", 1, 0xB8, False, IRQ5, False, [NON_SPECIFIC]),
    ("IRQ 7", 4, 0xB8, False, 0, False, [SPECIFIC_IRQ7]),
    ("a spurious IRQ 7 inside IRQ 5's handler", 4, 0xB8, False, IRQ5, True, [SPECIFIC_IRQ7]),
    # The IRQ's mask bit set at open: the handler the vector held was not
    # taking interrupts, and is not given any.
    ("IRQ 4 masked at open, its vector into RAM", 1, 0xB8, True, IRQ5, False, [NON_SPECIFIC]),
    # Unmasked at open, the vector into RAM: another handler takes this IRQ
    # too (a mouse driver on a UART that shares it). Where the stub has a
    # way on to it (irq_chain), the stub serves its UART and jumps there,
    # and that handler ends the interrupt; else the stub ends it.
    ("IRQ 4 shared with a handler found at open", 1, 0xA8, True, IRQ5, False, None),
]


class IrqStubTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build = dostest.dos_build()
        cls.program = emu.Program(os.path.join(build, "VSMODEM.COM.elf"), os.path.join(build, "VSMODEM.COM"))
        cls.chains = "irq_chain" in cls.program.sym

    def test_each_path_ends_its_interrupt_once_at_the_master_and_gives_everything_back(self):
        for name, channel, mask, found, in_service, spurious, commands in PATHS:
            with self.subTest(name):
                irq = emu.CHANNELS[channel][1]
                pc = emu.Pc(self.program, mask=mask)
                if found:
                    pc.set_vector(8 + irq, FOUND_SEG, FOUND_OFF)
                self.assertTrue(pc.open(channel))
                self.assertEqual(pc.mask, mask & ~(1 << irq), "only its own IRQ unmasked")
                pc.in_service = in_service
                pc.uart.rx = not spurious
                r = pc.irq(irq, spurious=spurious)
                self.assertTrue(r.returned, "the IRET reached the interrupted program")
                self.assertEqual(r.registers, emu.interrupted_registers())
                self.assertEqual(hex(r.flags), hex(emu.INTERRUPTED_FLAGS))
                self.assertEqual(hex(r.in_service_after), hex(in_service), "the master's in-service register")
                self.assertEqual(pc.received(), [] if spurious else [emu.RECEIVED], "the byte stored once")
                chained = commands is None and self.chains
                if commands is None:
                    commands = [] if chained else [NON_SPECIFIC]
                self.assertEqual(r.commands, commands, "the stub's commands to the 8259s (port, value)")
                if not chained:
                    self.assertIsNone(r.found_entry, "the handler the vector held is not entered")
                    continue
                # The found handler sees the interrupt as the CPU delivered
                # it: every register, the stack with its FLAGS, CS and IP,
                # interrupts off; it ends the interrupt itself.
                self.assertIsNotNone(r.found_entry, "the stub jumps on to the handler found at open")
                entry = dict(emu.interrupted_registers(), esp=emu.OTHER_ESP - 6)
                self.assertEqual(r.found_entry["registers"], entry)
                self.assertEqual(r.found_entry["frame"], emu.interrupted_frame())
                self.assertFalse(r.found_entry["interrupts_on"])
                self.assertEqual(r.found_commands, [NON_SPECIFIC])

    def test_a_mask_change_made_by_another_handler_during_the_open_is_kept(self):
        # DOS enables interrupts in its vector calls: a handler that runs
        # there unmasks IRQ 3. The open unmasks IRQ 4 in the mask as it is
        # then.
        pc = emu.Pc(self.program, mask=0xB8)

        def another_handler(pc):
            pc.mask &= ~0x08

        pc.during_set_vector = another_handler
        self.assertTrue(pc.open(1))
        self.assertEqual(hex(pc.mask), hex(0xB8 & ~0x08 & ~0x10))


if __name__ == "__main__":
    unittest.main()
