"""The serial interrupt of VSMODEM.COM as a real 8259 sees it: the linked
program run in an emulated 386 (stub_emulation.py), opened by com_open, then
interrupted on each path its entry stub has. DOSBox 0.74's 8259 lets the IRQ
through again even without its end of interrupt, so only this shows which
8259 port gets which command: the master's in-service register must end as
it was before the IRQ, IRQ 5's bit kept where the serial IRQ came inside
IRQ 5's handler. And the interrupted program gets back every register, its
FLAGS and SS:ESP (a dirty upper half included), on the path that calls
another handler as well, and the 8259's mask is as the open left it even
where that handler masks the IRQ."""
import os
import unittest
from dataclasses import dataclass

import dostest
import stub_emulation as emu
from stub_emulation import FOUND_OFF, FOUND_SEG

IRQ5 = 0x20
NON_SPECIFIC, SPECIFIC_IRQ7, SPECIFIC_IRQ4 = (0x20, 0x20), (0x20, 0x67), (0x20, 0x64)


@dataclass
class Path:
    name: str
    channel: int
    mask: int                  # the master's mask at open
    in_service: int            # the master's in-service bits when the IRQ comes
    commands: list             # the stub's commands to the 8259s, (port, value)
    found_owner: object = None  # IRQ 4's vector at a handler in RAM before the open, in a block of this owner
    handler: bytes = emu.FOUND_HANDLER
    spurious: bool = False     # a spurious IRQ 7: the UART shows nothing
    entered: bool = False      # the found handler is called


PATHS = [
    Path("its own IRQ 4 on the master, inside IRQ 5's handler", 1, 0xB8, IRQ5, [NON_SPECIFIC]),
    Path("IRQ 7", 4, 0xB8, 0, [SPECIFIC_IRQ7]),
    Path("a spurious IRQ 7 inside IRQ 5's handler", 4, 0xB8, IRQ5, [SPECIFIC_IRQ7], spurious=True),
    # The IRQ's mask bit set at open: the handler the vector held was not
    # taking interrupts, and is not given any.
    Path("IRQ 4 masked at open, its vector into another program's block", 1, 0xB8, IRQ5, [NON_SPECIFIC],
         found_owner=emu.OTHER_PROGRAM),
    # Unmasked at open, the vector into a block another program holds: a
    # handler that takes this IRQ too (a mouse driver on a UART sharing it).
    # The stub serves its UART, then calls that handler, which ends the
    # interrupt; the stub's own specific EOI then ends nothing more.
    Path("IRQ 4 shared with a handler found at open", 1, 0xA8, IRQ5, [SPECIFIC_IRQ4],
         found_owner=emu.OTHER_PROGRAM, entered=True),
    # The AT BIOS's default handler (at the end of DOS's STACKS= chain, say)
    # masks the IRQ as it ends it: the stub unmasks it again.
    Path("IRQ 4 shared with a handler that masks it, as the AT BIOS's default", 1, 0xA8, IRQ5, [SPECIFIC_IRQ4],
         found_owner=emu.OTHER_PROGRAM, handler=emu.MASKING_HANDLER, entered=True),
    # A vector left by a program that has ended: into memory no program
    # holds, or that the launcher has been loaded into since. Never called.
    Path("IRQ 4 unmasked, its vector dangling into a free block", 1, 0xA8, IRQ5, [NON_SPECIFIC],
         found_owner=emu.FREE),
    Path("IRQ 4 unmasked, its vector dangling into the program's own block", 1, 0xA8, IRQ5, [NON_SPECIFIC],
         found_owner=emu.PSP),
]


class IrqStubTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        build = dostest.dos_build()
        cls.program = emu.Program(os.path.join(build, "VSMODEM.COM.elf"), os.path.join(build, "VSMODEM.COM"))

    def test_each_path_ends_its_interrupt_once_at_the_master_and_gives_everything_back(self):
        for path in PATHS:
            with self.subTest(path.name):
                irq = emu.CHANNELS[path.channel][1]
                owner = emu.OTHER_PROGRAM if path.found_owner is None else path.found_owner
                pc = emu.Pc(self.program, mask=path.mask, found_handler=path.handler, found_owner=owner)
                if path.found_owner is not None:
                    pc.set_vector(8 + irq, FOUND_SEG, FOUND_OFF)
                self.assertTrue(pc.open(path.channel))
                open_mask = path.mask & ~(1 << irq)
                self.assertEqual(hex(pc.mask), hex(open_mask), "only its own IRQ unmasked")
                pc.in_service = path.in_service
                pc.uart.rx = not path.spurious
                r = pc.irq(irq, spurious=path.spurious)
                self.assertTrue(r.returned, "the IRET reached the interrupted program")
                self.assertEqual(r.registers, emu.interrupted_registers())
                self.assertEqual(hex(r.flags), hex(emu.INTERRUPTED_FLAGS))
                self.assertEqual(hex(r.in_service_after), hex(path.in_service), "the master's in-service register")
                self.assertEqual(hex(pc.mask), hex(open_mask), "the master's mask as the open left it")
                self.assertEqual(pc.received(), [] if path.spurious else [emu.RECEIVED], "the byte stored once")
                self.assertEqual(r.commands, path.commands, "the stub's commands to the 8259s (port, value)")
                if not path.entered:
                    self.assertIsNone(r.found_entry, "the handler the vector held is not entered")
                    continue
                # The found handler is entered as the CPU enters a handler:
                # every register as interrupted, interrupts off, a far return
                # into the stub with FLAGS above it (IF clear), and the
                # interrupted program's frame beneath that.
                self.assertIsNotNone(r.found_entry, "the stub calls the handler found at open")
                entry = dict(emu.interrupted_registers(), esp=emu.OTHER_ESP - 12)
                self.assertEqual(r.found_entry["registers"], entry)
                self.assertFalse(r.found_entry["interrupts_on"])
                ip, cs, flags = r.found_entry["frame"][:3]
                self.assertEqual(hex(cs), hex(emu.SEG), "the far return into the stub")
                self.assertGreater(ip, self.program.sym["irq_stub"])
                self.assertFalse(flags & emu.IF, "the FLAGS pushed for its IRET have IF clear")
                self.assertEqual(r.found_entry["frame"][3:], emu.interrupted_frame())
                self.assertEqual(r.found_commands, [NON_SPECIFIC], "the found handler ends the interrupt")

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
