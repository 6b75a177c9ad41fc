"""Sessions of VSMODEM.COM in DOSBox after a session that failed on its
channel, or after a program that left the UART in a state of its own: the
next one, on COM1 with a scripted modem at the far end of the null-modem
wire, sends the modem exactly its commands and runs the game, and the game
finds the 8259 as DOS had it."""
import json
import os
import shutil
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
    """Keys: a session that times out, its error box, COM1 picked from the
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

    def assert_reached_the_game(self, run, folder):
        log = calls.game_log(folder)
        self.assertIsNotNone(log, run.output)
        self.assertEqual(log["tail"], " PORTX 3F8,4 NOCTS DUEL")
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        boxes = [c for c in run.captures if any("Timed out waiting for modem to connect" in c.row_text(r)
                                                for r in range(c.rows))]
        self.assertEqual(len(boxes), 1, "the first session timed out, the second did not")
        return log

    def test_after_a_channel_with_no_uart_the_modem_gets_exactly_its_commands(self):
        # COM2 has no UART in this machine: its session queues the commands
        # for a transmitter that never takes them, and times out.
        machine, folder, result = self.session("COM2  port 2F8  IRQ 3", failed_then_com1("UP ENTER"), 5010)
        run = dostest.run_machines(machine)[0]
        self.assert_reached_the_game(run, folder)
        self.assertEqual(run.peer_status, 0, run.output)
        with open(result) as f:
            modem = json.load(f)
        self.assertEqual(modem["data"], f"{INIT}\r{DIAL}\r", modem)
        self.assertEqual(modem["commands"], [INIT, DIAL])

    def test_a_session_after_one_on_irq_2_reaches_the_game_with_the_mask_dos_gives(self):
        # A hand-edited IRQ 2, the AT's cascade: the session hooks vector 0Ah
        # while the UART interrupts on IRQ 4, and times out, the connect
        # response lost. The stand-in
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
        log = self.assert_reached_the_game(run, folder)
        dos_log = calls.game_log(alone)
        self.assertIsNotNone(dos_log, alone_run.output)
        self.assertEqual(log["pic"], dos_log["pic"], "the 8259 mask the game found")
        # The first session's first byte went out at once, the others with
        # no interrupt to carry them, each when the driver's watchdog found
        # the transmitter empty: the modem took the dial, and its answer was
        # lost (the receiver, served as seldom, overran). The failed session's
        # hang-up hung the modem up for the second one.
        with open(result) as f:
            modem = json.load(f)
        self.assertEqual(modem["data"], f"{INIT}\r{DIAL}\r" * 2, modem)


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

    def test_ten_sessions_on_a_slow_pc_with_the_modem_sending_during_every_open(self):
        # A slow PC (cycles=fixed 3000), and a modem that sends RING lines
        # whenever it is not on line, so that bytes come in while the port is
        # being opened: every one of ten sessions reaches the game.
        sessions = 10
        keys = calls.WELCOME + (calls.START_SESSION + calls.DIAL + "ENTER\n") * sessions + calls.LEAVE
        machine, folder, result = self.session("COM1  port 3F8  IRQ 4", keys, 5014)
        machine.peer += " --chatter"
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


if __name__ == "__main__":
    unittest.main()
