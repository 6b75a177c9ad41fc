"""Sessions of VSMODEM.COM in DOSBox after a session that failed on its
channel, or after a program that left the UART in a state of its own: the
next one, on COM1 with a scripted modem at the far end of the null-modem
wire, sends the modem exactly its commands and runs the game, and the game
finds the 8259 as DOS had it. And games that leave the machine broken in one
way each, or that DOS cannot start: the launcher still hangs up and leaves
DOS as it found it."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import calls
import dostest
from dostest import Machine

PEER = os.path.join(dostest.HERE, "nullmodem_peer.py")
INIT, DIAL = "ATS0=0 Q0 V1", "ATDT5551234"
# The form's rows from the top: the COM channel row is the seventh.
TO_CHANNEL_ROW = "DOWN " * 6


def failed_then_com1(pick_com1):
    """Keys: a session that fails, its error box, COM1 picked from the
    channel list (`pick_com1`: the keys in the list), a session that reaches
    the game, the key after the game, and leave."""
    return (calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n"
            + TO_CHANNEL_ROW + "ENTER " + pick_com1 + "\n"
            + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE)


class RecoveryTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="recovery-")
        self.folders = []

    def tearDown(self):
        for f in self.folders + [self.scratch]:
            shutil.rmtree(f, ignore_errors=True)

    def session(self, channel, keys, port):
        """A launcher machine whose first session is on `channel`, with the
        scripted modem on COM1's null-modem wire; (machine, folder, result file)."""
        folder = calls.session_folder(settings={"com_channel": channel, "modem_timeout": "5",
                                                "phone_number": "5551234"},
                                      plan=calls.plan_text())
        self.folders.append(folder)
        result = os.path.join(self.scratch, f"modem{port}.json")
        machine = Machine(folder, "VSMODEM.COM", keys=keys, timeout=120,
                          serial=f"nullmodem server:127.0.0.1 port:{port}",
                          peer=f"{sys.executable} {PEER} modem {result} --port {port}")
        return machine, folder, result

    def assert_reached_the_game(self, run, folder, first_box="Timed out waiting for modem to connect"):
        log = calls.game_log(folder)
        self.assertIsNotNone(log, run.output)
        self.assertEqual(log["tail"], " PORTX 3F8,4 NOCTS DUEL")
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        boxes = [c for c in run.captures if any(first_box in c.row_text(r) for r in range(c.rows))]
        self.assertEqual(len(boxes), 1, "the first session failed, the second did not")
        return log

    def test_after_a_channel_with_no_uart_the_modem_gets_exactly_its_commands(self):
        # COM2 has no UART in this machine: its session ends at once.
        machine, folder, result = self.session("COM2  port 2F8  IRQ 3", failed_then_com1("UP ENTER"), 5010)
        run = dostest.run_machines(machine)[0]
        self.assert_reached_the_game(run, folder, "Failed initializing communication channel:  no serial port at 2F8h")
        self.assertEqual(run.peer_status, 0, run.output)
        with open(result) as f:
            modem = json.load(f)
        self.assertEqual(modem["data"], f"{INIT}\r{DIAL}\r", modem)
        self.assertEqual(modem["commands"], [INIT, DIAL])

    def test_a_session_after_one_on_irq_2_reaches_the_game_with_the_mask_dos_gives(self):
        # A hand-edited IRQ 2, the AT's cascade: the session hooks vector 0Ah
        # while the UART interrupts on IRQ 4; the modem's answer to the
        # initialisation command comes only through the driver's watchdog,
        # and the session ends before the dial with the IRQ named. The stand-in
        # game, run on its own from the prompt of an identical machine, shows
        # the mask DOS gives a program. (DOSBox 0.74 clears bit 2 of the mask
        # whenever a program is started, so here the game would find it clear
        # even after a close that set it; the host tests see the bit itself.
        # The other bits reach the child as the parent left them.)
        machine, folder, result = self.session("COM1  port 3F8  IRQ 2", failed_then_com1("ENTER"), 5011)
        alone = dostest.folder_with(os.path.join(dostest.dos_build(), "VSIEGE.COM"))
        self.folders.append(alone)
        with open(os.path.join(alone, "VSIEGE.INI"), "w", newline="") as f:
            f.write(calls.plan_text())
        run, alone_run = dostest.run_machines(
            machine, Machine(alone, "VSIEGE.COM", args=("PORTX", "3F8,4", "NOCTS", "DUEL"), timeout=30))
        log = self.assert_reached_the_game(run, folder, "No interrupt came from the serial port:  no IRQ 2 from port 3F8h")
        dos_log = calls.game_log(alone)
        self.assertIsNotNone(dos_log, alone_run.output)
        self.assertEqual(log["pic"], dos_log["pic"], "the 8259 mask the game found")
        # The first session's first byte went out at once, the others with
        # no interrupt to carry them, each when the driver's watchdog found
        # the transmitter empty; the modem's OK came in the same way: no dial.
        with open(result) as f:
            modem = json.load(f)
        self.assertEqual(modem["data"], f"{INIT}\r{INIT}\r{DIAL}\r", modem)


    def test_a_uart_on_irq_5_set_as_irq_4_is_named_within_5_seconds(self):
        # DOSBox's COM1 raises IRQ 5 (irq:5); the form says IRQ 4. The box
        # naming IRQ 4 and the port comes before the ESC typed 5 s (91 ticks)
        # after the dial was chosen: it is on the screen while the script
        # has typed only the keys before that ESC. Nothing is dialled.
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "WAIT 91 ESC\n" + calls.LEAVE
        machine, folder, result = self.session("COM1  port 3F8  IRQ 4", keys, 5020)
        machine.serial += " irq:5"
        run = dostest.run_machines(machine)[0]
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        message = "No interrupt came from the serial port:  no IRQ 4 from port 3F8h"
        boxes = [c for c in run.captures if any(message in c.row_text(r) for r in range(c.rows))]
        self.assertTrue(boxes, run.output)
        self.assertEqual(boxes[0].keys_typed, 3, "the box came before the ESC 5 s after the dial was chosen")
        self.assertIsNone(calls.game_log(folder))
        with open(result) as f:
            modem = json.load(f)
        self.assertEqual(modem["commands"], [INIT], modem)

    def test_after_a_program_that_left_the_fifo_on_or_the_divisor_latch_selected(self):
        # UARTLEFT (tools/dos/uartleft.cpp) runs first in the same DOSBox:
        # the FIFO on with the modem's answer to its "AT" unread, or the
        # divisor latch left selected. The launcher's session then reaches
        # the game, the modem having had exactly its two commands.
        cases = (("FIFO", 5012, ["AT"], "FIFO on, reply left unread"),
                 ("DLAB", 5013, [], "divisor latch left selected"))
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        machines = []
        for state, port, _, _ in cases:
            machine, folder, _ = self.session("COM1  port 3F8  IRQ 4", keys, port)
            shutil.copy(os.path.join(dostest.dos_build(), "UARTLEFT.COM"), folder)
            with open(os.path.join(folder, "GO.BAT"), "w", newline="") as f:
                f.write(f"@UARTLEFT {state} > UARTLEFT.LOG\r\n@VSMODEM.COM\r\n")
            machine.program, machine.args = "CALL", ("GO.BAT",)
            machines.append(machine)
        runs = dostest.run_machines(*machines)
        for (state, port, before, left), run, folder in zip(cases, runs, self.folders):
            with self.subTest(state):
                with open(os.path.join(folder, "UARTLEFT.LOG")) as f:
                    self.assertIn(left, f.read())
                log = calls.game_log(folder)
                self.assertIsNotNone(log, run.output)
                self.assertEqual(log["tail"], " PORTX 3F8,4 NOCTS DUEL")
                self.assertEqual(run.status, 1, run.output)
                self.assertEqual(run.keys_typed, run.keys_total, run.output)
                with open(os.path.join(self.scratch, f"modem{port}.json")) as f:
                    modem = json.load(f)
                self.assertEqual(modem["commands"], before + [INIT, DIAL], modem)
                self.assertEqual(modem["data"], "".join(c + "\r" for c in before + [INIT, DIAL]), modem)

    def test_whatever_handler_another_program_left_on_irq_4_the_session_reaches_the_game(self):
        # IRQLEFT (tools/dos/irqleft.asm) leaves a handler on vector 0Ch with
        # IRQ 4 unmasked before the launcher: one that chains on to the
        # vector it found (DOSBox's default, which ends the interrupt; or a
        # masking handler, as DOS's STACKS= code chains to the AT BIOS's
        # default), one that masks as that default does, one in memory that
        # was freed (the launcher is then loaded over it), and the handler
        # of a device of its own (COM2, set to IRQ 4) that counts its
        # device's interrupts. Each session reaches the game, which
        # exchanges its words with the far side and finds IRQ 4 as it was
        # left (masked for the freed one, which nothing may call); the modem
        # got exactly its two commands; afterwards the vector is the one
        # left, and the counting handler saw exactly its device's
        # interrupts, and IRQ 4 is masked as it was left (only for the freed
        # one): no request left by the way back from the game (OUT2 dropped
        # there would let the line float up) reaches a masking handler.
        cases = (("chains to the default", ("CHAIN",), 5015, False),
                 ("masks as the AT BIOS default", ("MASK",), 5016, False),
                 ("chains to one that masks", ("MASK", "CHAIN"), 5017, False),
                 ("into freed memory", ("DANGLE",), 5018, False),
                 ("a device of its own", ("COUNT",), 5019, True))
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        machines, folders = [], []
        for _, shapes, port, device in cases:
            folder = calls.session_folder(settings={"com_channel": "COM1  port 3F8  IRQ 4", "modem_timeout": "5",
                                                    "phone_number": "5551234"},
                                          plan=calls.plan_text(send="HELLO", expect="WORLD"))
            self.folders.append(folder)
            folders.append(folder)
            shutil.copy(os.path.join(dostest.dos_build(), "IRQLEFT.COM"), folder)
            with open(os.path.join(folder, "GO.BAT"), "w", newline="") as f:
                f.write("".join(f"@IRQLEFT {shape}\r\n" for shape in shapes)
                        + "@IRQLEFT QUERY > BEFORE.TXT\r\n@VSMODEM.COM\r\n@IRQLEFT QUERY > AFTER.TXT\r\n")
            result = os.path.join(self.scratch, f"modem{port}.json")
            machines.append(Machine(folder, "CALL", args=("GO.BAT",), keys=keys, timeout=120,
                                    serial=f"nullmodem server:127.0.0.1 port:{port}",
                                    serial2="dummy irq:4" if device else "disabled",
                                    peer=f"{sys.executable} {PEER} modem {result} --port {port} --chatter --reply WORLD"))
        runs = dostest.run_machines(*machines)
        for (name, shapes, port, device), run, folder in zip(cases, runs, folders):
            with self.subTest(name):
                reports = {}
                for when in ("BEFORE", "AFTER"):
                    with open(os.path.join(folder, f"{when}.TXT")) as f:
                        words = f.read().split()
                    reports[when] = dict(zip(words[0::2], words[1::2]))
                before, after = reports["BEFORE"], reports["AFTER"]
                log = calls.game_log(folder)
                self.assertIsNotNone(log, run.output + str(reports))
                self.assertEqual(log["tail"], " PORTX 3F8,4 NOCTS DUEL")
                self.assertEqual(log["received"], "WORLD", log)
                self.assertEqual(run.keys_typed, run.keys_total, run.output)
                with open(os.path.join(self.scratch, f"modem{port}.json")) as f:
                    modem = json.load(f)
                self.assertEqual(modem["commands"][:2], [INIT, DIAL], modem)
                words = modem["commands"][2:]
                self.assertTrue(words and set(words) == {"HELLO"}, modem)
                self.assertEqual(after["vector"], before["vector"], reports)
                self.assertEqual(int(before["mask"], 16) & 0x10, 0, reports)
                dangling = shapes == ("DANGLE",)
                self.assertEqual(int(log["pic"], 16) & 0x10, 0x10 if dangling else 0, log)
                self.assertEqual(int(after["mask"], 16) & 0x10, 0x10 if dangling else 0, reports)
                if device:
                    # One interrupt of its device at each query, none from the session.
                    self.assertEqual(int(after["count"]), int(before["count"]) + 1, reports)
                elif not dangling:
                    self.assertGreater(int(after["count"]), int(before["count"]), "called by the session")

    def test_ten_sessions_on_a_slow_pc_with_the_modem_sending_during_every_open(self):
        # A slow PC (cycles=fixed 3000), and a modem that sends RING lines
        # whenever it is not on line, so that bytes come in while the port is
        # being opened: every one of ten sessions reaches the game.
        sessions = 10
        keys = calls.WELCOME + (calls.START_SESSION + calls.DIAL + "ENTER\n") * sessions + calls.LEAVE
        machine, folder, result = self.session("COM1  port 3F8  IRQ 4", keys, 5014)
        machine.peer += " --ring"
        machine.cycles, machine.timeout = 3000, 400
        run = dostest.run_machines(machine)[0]
        self.assertIsNotNone(calls.game_log(folder), run.output)
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        boxes = [c for c in run.captures if any("ERROR" in c.row_text(r) for r in range(c.rows))]
        self.assertEqual(boxes, [], "no session failed")
        with open(result) as f:
            modem = json.load(f)
        self.assertEqual(modem["commands"], [INIT, DIAL] * sessions, modem)


def launcher_swap_handle():
    """Where the launcher keeps its XMS handle while the game runs: the
    offset of the handle in its swap record (platform/dos/exec.cpp), from
    the link's symbols."""
    out = subprocess.run(["nm", "-C", os.path.join(dostest.dos_build(), "VSMODEM.COM.elf")],
                         capture_output=True, text=True, check=True).stdout
    swap = next(int(line.split()[0], 16) for line in out.splitlines() if line.endswith("(anonymous namespace)::swap"))
    return swap + 4  # the handle follows the driver's entry


XMS_FREED = "The game damaged the copy of VSMODEM kept in extended memory"
IMAGE_LOST = "Not enough memory to return from the game"
# The machine lines of VECDUMP a resident program of the game's changes.
RESIDENT_LEFT = {"free"}

# What a game leaves behind (the stand-in's plan lines; {xms} is where the
# launcher's XMS handle is; None: a game DOS cannot start), whether the game runs without XMS (the
# launcher's whole image stays in memory), the message of the lost path,
# when the launcher cannot go on, and what of DOS's machine differs
# afterwards, as it should.
LEFTOVERS = [
    ("a game DOS cannot start", None, False, None, set()),
    ("IRQ 4 hooked in its memory, receive interrupts on", "irq 1", False, None, set()),
    ("IRQ 4 hooked in its memory, receive interrupts on, no XMS", "irq 1", True, None, set()),
    ("IRQ 4 hooked in its memory, IER 0", "irq 0", False, None, set()),
    ("IRQ 4 hooked in its memory, IER 0, no XMS", "irq 0", True, None, set()),
    ("INT 1Ch hooked in its memory", "tick 1", False, None, set()),
    ("INT 21h hooked in its memory", "dos 1", False, None, set()),
    ("every IRQ masked", "mask 255", False, None, set()),
    ("the timer masked", "mask 1", False, None, set()),
    ("the keyboard masked", "mask 2", False, None, set()),
    ("every IRQ unmasked", "mask 0", False, None, set()),
    ("text page 1 shown", "page 1", False, None, set()),
    ("the cursor hidden, a border colour", "cursor 8192\r\nborder 4", False, None, set()),
    ("the launcher's block freed", "parent 0", False, None, set()),
    ("the launcher's block freed, no XMS", "parent 0", True, None, set()),
    ("the launcher's block shrunk, no XMS", "parent 16", True, None, set()),
    ("a memory block header overwritten", "header 1", False, "The game damaged the DOS memory chain", {"free"}),
    ("another folder on C: and drive D: current", "cd C:\\GAME\r\ndrive 3", False, None, set()),
    ("the end inside its own timer handler, IRQ 0 in service", "timer 1", False, None, set()),
    ("the timer in one-shot mode", "oneshot 1", False, None, set()),
    ("the timer at 1,000 ticks a second (mode 3, count 1193)", "rate 1193", False, None, set()),
    ("the slave 8259 all masked", "slave 255", False, None, set()),
    ("the speaker on", "speaker 1", False, None, set()),
    ("a VESA mode, 640 x 480 with 256 colours", "vesa 257", False, None, set()),
    ("in text mode: the DAC black, palette loading off, a font, the display start, blanked, no blink",
     "text 1", False, None, set()),
    ("a resident program of its own on INT 2Fh", "tsr 1", False, None, {"free", "tsr", 0x2F}),
    ("the launcher's XMS block freed", "xms {xms}", False, XMS_FREED, set()),
    ("the launcher's XMS block freed, taken again and filled", "xms {xms}\r\nxmsfill 1", False, XMS_FREED, set()),
    ("resident right above the launcher, the timer in one-shot mode", "resident 1\r\noneshot 1", False, IMAGE_LOST,
     RESIDENT_LEFT),
    ("resident right above the launcher, INT 09h and 10h hooked in memory it freed", "resident 1\r\nfreed 1", False,
     IMAGE_LOST, RESIDENT_LEFT),
    ("resident right above the launcher, the launcher's XMS block freed", "resident 1\r\nxms {xms}", False, XMS_FREED,
     RESIDENT_LEFT),
]
BATCH = 5  # DOSBox machines at once


def unstartable_game():
    """A program DOS refuses to load: an EXE image (DOS goes by the MZ
    signature, not by the name's extension) of 32 bytes that asks for 1 MB
    of memory besides."""
    fields = (64, 1, 0, 2, 0xFFFF, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C, 0)  # last page, pages, ..., overlay
    header = struct.pack("<2s13H", b"MZ", *fields)
    return header.ljust(32, b"\0") + b"\xcd\x20".ljust(32, b"\x90")  # INT 20h


class LeftoversTest(unittest.TestCase):
    """Each game of LEFTOVERS run through the launcher, with a scripted
    modem that keeps talking on the null-modem wire: the far side sees the
    hang-up, the launcher reaches its exit (or the lost path's status 1 and
    message), and DOS then has the machine VECDUMP records as it was before
    the launcher (vectors, both 8259s' masks and in-service registers, the
    timer's settings and rate, the speaker, drive and directory, text page,
    cursor shape, border colour, DAC, font, CRTC start, sequencer, BIOS video
    flags, free memory), but for what the row says differs."""

    def machine(self, n, plan, no_xms):
        if plan is not None:
            plan = plan.format(xms=launcher_swap_handle())
        folder = calls.session_folder(settings={"phone_number": "5551234"},
                                      plan=calls.plan_text() + (plan or "") + "\r\n")
        os.makedirs(os.path.join(folder, "GAME"))  # a data folder for the game to change to
        self.addCleanup(shutil.rmtree, folder, True)
        if plan is None:
            with open(os.path.join(folder, "VSIEGE.COM"), "wb") as f:
                f.write(unstartable_game())
        result = os.path.join(folder, "peer.json")
        port = 5100 + n
        return Machine(folder, "VSMODEM.COM", keys=calls.DIAL_PLAY_AND_LEAVE, timeout=90, vectors=True,
                       no_xms=no_xms, serial=f"nullmodem server:127.0.0.1 port:{port}",
                       peer=f"{sys.executable} {PEER} modem {result} --port {port} --chatter"), result

    def check(self, name, plan, run, folder, result, message, differ):
        if plan is None:
            # The error box, dismissed by the key the game would have had
            # after it: the keyboard and the timer work.
            self.assertIsNone(calls.game_log(folder))
            boxes = [c for c in run.captures if any("Failed spawning Vector Siege" in c.row_text(r)
                                                    for r in range(c.rows))]
            self.assertTrue(boxes, run.output)
        else:
            self.assertIsNotNone(calls.game_log(folder), run.output)
        self.assertEqual(run.status, 1, run.output)
        if message:
            text = "".join(run.final.row_text(r) for r in range(run.final.rows))
            self.assertIn(message, text)
        else:
            self.assertEqual(run.keys_typed, run.keys_total, run.output)
            self.assertIn("** START A VECTOR SIEGE MODEM SESSION **", run.captures[-1].row_text(19), name)
        with open(result) as f:
            peer = json.load(f)
        # After the connect: a break, then DTR down, while the machine was on.
        after = [(byte, at) for byte, at in peer["status"] if at is not None]
        breaks = [n for n, (byte, _) in enumerate(after) if byte & 4]
        self.assertTrue(breaks, peer["status"])
        drop = [at for byte, at in after[breaks[0]:] if not byte & 2]
        self.assertTrue(drop, peer["status"])
        self.assertLess(drop[0], peer["ended"], peer)
        self.assertTrue(run.vectors_before, run.output)
        before, after = dict(run.vectors_before), dict(run.vectors_after)
        if "tsr" in differ:
            self.assertEqual(after["tsr"], "FF", "the game's resident program still answers")
        for key in differ:
            before.pop(key), after.pop(key)
        self.assertEqual(before, after)
        # The settings went where they came from, never into the game's folder.
        self.assertFalse(os.path.exists(os.path.join(folder, "GAME", "VSMODEM.CFG")))

    def test_whatever_the_game_leaves_the_launcher_hangs_up_and_leaves_dos_as_it_found_it(self):
        for first in range(0, len(LEFTOVERS), BATCH):
            cases = LEFTOVERS[first:first + BATCH]
            made = [self.machine(first + n, plan, no_xms) for n, (_, plan, no_xms, _, _) in enumerate(cases)]
            runs = dostest.run_machines(*(m for m, _ in made))
            for (name, plan, _, message, differ), (m, result), run in zip(cases, made, runs):
                with self.subTest(name):
                    self.check(name, plan, run, m.folder, result, message, differ)


if __name__ == "__main__":
    unittest.main()
