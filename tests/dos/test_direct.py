"""The direct link: two launchers on one null-modem wire start their games
with no modem, in DOSBox (one machine the wire's server, the other its
client, in one loopback-only namespace) and between two host twins on the
host's TCP null-modem; and far ends that are no launcher (nobody, a Hayes
modem, a terminal) start no game."""
import json
import os
import shutil
import sys
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

import calls
import dostest
from dostest import Machine
from test_session import free_loopback_port
from test_vsmodem import host_twin

TAIL = " PORTX 3F8,4 NOCTS DUEL"
PEER = os.path.join(dostest.HERE, "nullmodem_peer.py")
DIRECT = "DOWN DOWN DOWN ENTER\n"  # the session list's fourth line
TEN_SECONDS = 182                   # ticks
LINK_SETTINGS = {"modem_timeout": "30"}
SHORT_TIMEOUT = {"modem_timeout": "10"}
WORDS = {"A": "HELLO FROM A", "B": "HELLO FROM B"}


def link_keys(wait_ticks=0):
    """Welcome, form, the direct link (`wait_ticks` after the list came
    up), the key after the game, leave."""
    choice = DIRECT if not wait_ticks else f"DOWN DOWN DOWN WAIT {wait_ticks} ENTER\n"
    return calls.WELCOME + calls.START_SESSION + choice + "ENTER\n" + calls.LEAVE


def wire(port, server):
    return f"nullmodem port:{port} transparent:0" if server else f"nullmodem server:127.0.0.1 port:{port} transparent:0"


def screen_with(run, text):
    return [n for n, c in enumerate(run.captures) if any(text in c.row_text(r) for r in range(c.rows))]


class LinkChecks:
    def pair_folders(self):
        """A's and B's folders: each game sends its words until the other's
        have come; B's then waits for DSR to drop, A's launcher's hang-up."""
        a = self.folder(settings=LINK_SETTINGS, plan=calls.plan_text(send=WORDS["A"], expect=WORDS["B"]))
        b = self.folder(settings=LINK_SETTINGS, plan=calls.plan_text(send=WORDS["B"], expect=WORDS["A"], carrier=2))
        return a, b

    def folder(self, **kwargs):
        f = calls.session_folder(**kwargs)
        self.addCleanup(shutil.rmtree, f, True)
        return f

    def assert_linked(self, what, runs, folders):
        logs = {name: calls.game_log(folder) for name, folder in zip("AB", folders)}
        for (name, log), run, other in zip(logs.items(), runs, "BA"):
            self.assertIsNotNone(log, f"{what}: {name} started no game: {run.output}")
            self.assertEqual(log["tail"], TAIL, f"{what}: {name}")
            self.assertEqual(log["received"], WORDS[other], f"{what}: {name}: {log}")
            # The game's first bytes are the other game's: nothing of the meeting.
            self.assertTrue(log["first"] and WORDS[other].endswith(log["first"]), f"{what}: {name}: {log}")
            self.assertEqual(run.status, 1, f"{what}: {name}: {run.output}")
            self.assertEqual(run.keys_typed, run.keys_total, f"{what}: {name}: {run.output}")
            self.assertTrue(screen_with(run, "Press a key to continue"), f"{what}: {name}")
        self.assertEqual(logs["B"]["checks"], "ok", f"{what}: DSR was up for B's game: {logs['B']}")
        self.assertEqual(logs["B"]["carrier"], "lost", f"{what}: A's hang-up reached B's game")


@dostest.dosbox_only("the null-modem wire")
class DosboxLinkTest(unittest.TestCase, LinkChecks):
    def test_two_machines_on_the_wire_link_in_every_order(self):
        # Three pairs at once, each on a port of its own: A first and B
        # 10 s later, B first and A 10 s later, both together. The wire's
        # client (B) starts 2 s after its server, which must be listening.
        orders = [("A first, B 10 s late", 0, TEN_SECONDS), ("B first, A 10 s late", TEN_SECONDS + 36, 0),
                  ("together", 0, 0)]
        machines, pairs = [], []
        for n, (what, a_wait, b_wait) in enumerate(orders):
            a, b = self.pair_folders()
            port = 7101 + n
            machines += [Machine(a, "VSMODEM.COM", keys=link_keys(a_wait), serial=wire(port, True), timeout=120),
                         Machine(b, "VSMODEM.COM", keys=link_keys(b_wait), serial=wire(port, False), timeout=120,
                                 delay=2)]
            pairs.append((what, (a, b)))
        runs = dostest.run_machines(*machines)
        for n, (what, folders) in enumerate(pairs):
            self.assert_linked(what, runs[2 * n:2 * n + 2], folders)

    def test_no_launcher_at_the_far_end_starts_no_game(self):
        # Nobody on the wire (time-out; its screens are the host twin's),
        # nobody and ESC after 2 s, a Hayes modem that echoes, a terminal
        # whose user types.
        cases = [
            ("nobody", {}, calls.WELCOME + calls.START_SESSION + DIRECT + "ENTER\n" + calls.LEAVE,
             "Timed out waiting for the other computer:  nothing came over the cable"),
            ("ESC", {}, calls.WELCOME + calls.START_SESSION + DIRECT + "WAIT 36 ESC\n" + calls.LEAVE, None),
            ("modem", {"peer": "modem --echo"}, calls.WELCOME + calls.START_SESSION + DIRECT + "ENTER\n" + calls.LEAVE,
             "Timed out waiting for the other computer:  echoed back: is it a modem?"),
            ("terminal", {"peer": "terminal"}, calls.WELCOME + calls.START_SESSION + DIRECT + "ENTER\n" + calls.LEAVE,
             "Timed out waiting for the other computer:  not a VSMODEM direct link"),
        ]
        machines, folders, results = [], [], []
        for n, (what, far, keys, _) in enumerate(cases):
            folder = self.folder(settings=SHORT_TIMEOUT, plan=calls.plan_text(send="X", expect="Y", limit=36))
            port = 7111 + n
            result = os.path.join(folder, "peer.json")
            peer = None
            serial = wire(port, True)
            if "peer" in far:
                kind, _, options = far["peer"].partition(" ")
                peer = f"{sys.executable} {PEER} {kind} {result} --port {port} {options}"
                serial = wire(port, False)
            machines.append(Machine(folder, "VSMODEM.COM", keys=keys, serial=serial, peer=peer, timeout=60))
            folders.append(folder)
            results.append(result)
        # The host twin of "nobody": its COM1 with nothing on it (the modem on COM2).
        host_folder = self.folder(settings=SHORT_TIMEOUT, plan=calls.plan_text(send="X", expect="Y", limit=36))
        with ThreadPoolExecutor(1) as pool:
            host_job = pool.submit(dostest.run_host, host_twin(), host_folder, cases[0][2], 60, ("--com", "2"))
            runs = dostest.run_machines(*machines)
            host = host_job.result()
        self.assertEqual(host.status, 1, host.output)
        self.assertEqual(len(host.captures), len(runs[0].captures), host.output)
        for n, (d, h) in enumerate(zip(runs[0].captures, host.captures)):
            self.assertEqual(d.cells, h.cells, f"capture {n} of DOSBox and its host twin")
        for (what, far, _, message), run, folder, result in zip(cases, runs, folders, results):
            self.assertEqual(run.status, 1, f"{what}: {run.output}")
            self.assertEqual(run.keys_typed, run.keys_total, f"{what}: {run.output}")
            self.assertIsNone(calls.game_log(folder), f"{what}: a game started")
            box = screen_with(run, "Timed out waiting")
            if message is None:
                self.assertFalse(box, f"{what}: the ESC came before the time-out")
                continue
            self.assertTrue(box, f"{what}: {run.output}")
            self.assertIn(message, run.captures[box[0]].row_text(12), what)
            if "peer" in far:
                with open(result) as f:
                    peer = json.load(f)
                self.assertIn("\x16VLH", peer["data"], f"{what}: hellos went out")
                self.assertNotIn("AT", peer["data"].upper(), f"{what}: no modem command")
                if what == "modem":
                    self.assertFalse([c for c in peer["commands"] if "AT" in c.upper()], peer)


class HostLinkTest(unittest.TestCase, LinkChecks):
    """Two host twins on the host's TCP null-modem (COM1; their modems on
    COM2), in real time: the meeting as a table of orders and delays."""

    def run_pair(self, what, a_delay, b_delay, results):
        a, b = self.pair_folders()
        port = free_loopback_port()
        runs = [None, None]

        def side(n, folder, delay, line):
            time.sleep(delay)
            runs[n] = dostest.run_host(host_twin(), folder, link_keys(), timeout=90,
                                       args=("--real-time", "--com", "2", "--null-com", "1") + line)

        threads = [threading.Thread(target=side, args=(0, a, a_delay, ("--null-listen", str(port)))),
                   threading.Thread(target=side, args=(1, b, b_delay, ("--null-call", str(port))))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        results.append((what, runs, (a, b)))

    def test_two_host_twins_link_in_every_order(self):
        # The listener first, the caller first (it calls again until the
        # listener is there), both together.
        orders = [("listener first, caller 3 s late", 0, 3), ("caller first, listener 3 s late", 3, 0),
                  ("together", 0, 0)]
        results = []
        threads = [threading.Thread(target=self.run_pair, args=(what, a, b, results)) for what, a, b in orders]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), len(orders))
        for what, runs, folders in results:
            self.assert_linked(what, runs, folders)


if __name__ == "__main__":
    unittest.main()
