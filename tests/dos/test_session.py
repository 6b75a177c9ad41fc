"""Sessions of VSMODEM.COM in DOSBox over DOSBox's own emulated modem: a call
between two machines in one loopback-only namespace, a manual answer, and a
dial to a port where nobody listens (compared with the host twin)."""
import contextlib
import os
import shlex
import shutil
import socket
import json
import subprocess
import sys
import tempfile
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

import calls
import dostest
from dostest import Machine
from test_vsmodem import host_twin

TAIL = " PORTX 3F8,4 NOCTS DUEL"
PEER = os.path.join(dostest.HERE, "nullmodem_peer.py")


def modem(port):
    return f"modem listenport:{port}"


def screen_with(run, text):
    """Indexes of the key-wait captures that show `text`."""
    return [n for n, c in enumerate(run.captures) if any(text in c.row_text(r) for r in range(c.rows))]


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.folders = []

    def tearDown(self):
        for f in self.folders:
            shutil.rmtree(f, ignore_errors=True)

    def folder(self, **kwargs):
        f = calls.session_folder(**kwargs)
        self.folders.append(f)
        return f

    def test_two_machines_call_each_other_and_play(self):
        # B waits for the call; A dials B's loopback port from its directory.
        b_folder = self.folder(plan=calls.plan_text(send="HELLO FROM B", expect="HELLO FROM A", carrier=True))
        a_folder = self.folder(directory=[("Machine B", "127.0.0.1:7001")], game_folder="GAME",
                               plan=calls.plan_text(send="HELLO FROM A", expect="HELLO FROM B"))
        b_keys = calls.WELCOME + calls.START_SESSION + calls.AUTO_ANSWER + "ENTER\n" + calls.LEAVE
        a_keys = (calls.WELCOME + calls.PICK_DIRECTORY_ENTRY_1 + calls.START_SESSION + calls.DIAL + "ENTER\n"
                  + calls.LEAVE)
        b, a = dostest.run_machines(
            Machine(b_folder, "VSMODEM.COM", keys=b_keys, serial=modem(7001), vectors=True, timeout=90),
            Machine(a_folder, "VSMODEM.COM", keys=a_keys, serial=modem(7002), vectors=True, timeout=90,
                    delay=2, env=("PATH=C:\\GAME", "VSTEST=passed on")))

        b_log, a_log = calls.game_log(b_folder), calls.game_log(a_folder)
        self.assertIsNotNone(b_log, b.output)
        self.assertIsNotNone(a_log, a.output)
        for log, name in ((a_log, "A"), (b_log, "B")):
            self.assertEqual(log["tail"], TAIL, name)
            self.assertEqual(log["checks"], "ok", f"{name}: {log}")
            self.assertTrue(log["uart"].startswith("0B 03 00 000C"), f"{name}: {log}")
        self.assertEqual(a_log["received"], "HELLO FROM B")
        self.assertEqual(b_log["received"], "HELLO FROM A")
        self.assertEqual(b_log["carrier"], "lost", "A's hang-up reached B")
        self.assertEqual(a_log["env"], "passed on", "the environment went to the game")
        # A found the game along PATH and dialled the number without its name.
        for run, name in ((a, "A"), (b, "B")):
            self.assertEqual(run.status, 1, f"{name}: {run.output}")
            self.assertEqual(run.keys_typed, run.keys_total, f"{name}: {run.output}")
            self.assertIn("** START A VECTOR SIEGE MODEM SESSION **", run.captures[-1].row_text(19), name)
            self.assertTrue(screen_with(run, "Press a key to continue"), name)
            # The whole session gives back every vector and all the memory it took.
            self.assertTrue(run.vectors_before, name)
            self.assertEqual(run.vectors_before, run.vectors_after, name)

    def test_manual_answer_on_a_ring(self):
        # B opens its line (DOSBox's modem turns calls away while DTR is
        # down) and sends its answer command 2 s later; A starts a second
        # before B, so its call rings in the middle of B's pause.
        b_folder = self.folder(plan=calls.plan_text(send="B", expect="A"))
        a_folder = self.folder(settings={"phone_number": "127.0.0.1:7003"},
                               plan=calls.plan_text(send="A", expect="B"))
        b_keys = calls.WELCOME + calls.START_SESSION + calls.MANUAL_ANSWER + "ENTER\n" + calls.LEAVE
        a_keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        b, a = dostest.run_machines(
            Machine(b_folder, "VSMODEM.COM", keys=b_keys, serial=modem(7003), timeout=90, delay=1),
            Machine(a_folder, "VSMODEM.COM", keys=a_keys, serial=modem(7004), timeout=90))
        b_log, a_log = calls.game_log(b_folder), calls.game_log(a_folder)
        self.assertIsNotNone(b_log, b.output)
        self.assertIsNotNone(a_log, a.output)
        self.assertEqual((a_log["received"], b_log["received"]), ("B", "A"))
        for run, name in ((a, "A"), (b, "B")):
            self.assertEqual(run.status, 1, f"{name}: {run.output}")
            self.assertEqual(run.keys_typed, run.keys_total, f"{name}: {run.output}")

    def test_dial_to_a_port_nobody_listens_on_ends_at_no_carrier_like_the_host_twin(self):
        # DOSBox's modem answers NO CARRIER at once. The ESC comes 74 ticks
        # after the choice: 2 s after the dial command, which follows the
        # choice by the 2 s pause after the initialisation. The box must be
        # up before it: no key of the script was typed in its wait. (The
        # host twin's clock is not DOSBox's: its ESC comes later.)
        port = free_loopback_port()
        settings = {"phone_number": f"127.0.0.1:{port}"}
        keys, host_keys = (calls.WELCOME + calls.START_SESSION + calls.DIAL + f"WAIT {n} ESC\n" + calls.LEAVE
                           for n in (74, 400))
        dos_folder = self.folder(settings=settings)
        host_folder = self.folder(settings=settings)
        with ThreadPoolExecutor(2) as pool:
            dos_job = pool.submit(lambda: dostest.run_machines(
                Machine(dos_folder, "VSMODEM.COM", keys=keys, serial=modem(7005), timeout=60))[0])
            host_job = pool.submit(dostest.run_host, host_twin(), host_folder, host_keys)
            dos, host = dos_job.result(), host_job.result()
        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(host.status, 1, host.output)
        self.assertEqual(len(dos.captures), 5, dos.output)  # welcome, form, list, error box, form
        self.assertEqual(len(host.captures), 5, host.output)
        for n, (d, h) in enumerate(zip(dos.captures, host.captures)):
            self.assertEqual(d.cells, h.cells, f"capture {n}")
        box = dos.captures[3]
        self.assertIn("Modem said NO CARRIER:  the line is busy, or nobody answered the call", box.row_text(12))
        self.assertEqual(box.keys_typed, 3, "the box came before the ESC")
        self.assertIn(f'Sending modem dial command "ATDT127.0.0.1:{port}"', box.row_text(7))
        self.assertIn("Session Options", dos.captures[2].row_text(9))
        self.assertIsNone(calls.game_log(dos_folder))

    def test_a_channel_with_no_serial_port_is_told_before_anything_is_sent(self):
        # COM2 with no serial port there (dosrun disables serial2): the box
        # within half a second of the choice, and the form within half a
        # second of the key that closes it.
        folder = self.folder(settings={"com_channel": "COM2  port 2F8  IRQ 3", "phone_number": "5551234"})
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "WAIT 9 ESC\n" + "WAIT 9 ESC\n"
        run = dostest.run_machines(Machine(folder, "VSMODEM.COM", keys=keys, timeout=30))[0]
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        self.assertEqual(len(run.captures), 5, run.output)  # welcome, form, list, error box, form
        box, form = run.captures[3], run.captures[4]
        self.assertIn("Failed initializing communication channel:  no serial port at 2F8h", box.row_text(12))
        self.assertIn("COM2 speed=9600 port=2F8 IRQ=3", box.row_text(5))
        self.assertNotIn("Sending", box.row_text(6))
        self.assertEqual((box.keys_typed, form.keys_typed), (3, 4), "each screen came before the next key")
        self.assertIn("** START A VECTOR SIEGE MODEM SESSION **", form.row_text(19))

    def test_a_busy_line_ends_the_wait_and_the_modem_is_hung_up(self):
        # A scripted modem on the null-modem wire answers the dial with BUSY.
        folder = self.folder(settings={"phone_number": "5551234"})
        result = os.path.join(folder, "peer.json")
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        run = dostest.run_machines(Machine(folder, "VSMODEM.COM", keys=keys, timeout=60,
                                           serial="nullmodem server:127.0.0.1 port:5000",
                                           peer=f"{sys.executable} {PEER} modem {result} --dial-answer BUSY"))[0]
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        self.assertEqual(len(run.captures), 5, run.output)  # welcome, form, list, error box, form
        self.assertIn("Modem said BUSY:  the other line is in use; try again later", run.captures[3].row_text(12))
        with open(result) as f:
            peer = json.load(f)
        self.assertEqual(peer["commands"], ["ATS0=0 Q0 V1", "ATDT5551234"], peer)
        # After the BUSY: a break, then DTR and RTS down.
        after = [byte for byte, at in peer["status"] if at is not None]
        breaks = [n for n, byte in enumerate(after) if byte & 4]
        self.assertTrue(breaks, peer)
        self.assertTrue([byte for byte in after[breaks[0]:] if not byte & 3], peer)


class PausesAndEndsTest(unittest.TestCase):
    """The scripted modem on the null-modem wire sees what the launcher does
    in the pauses of a session and after the game."""

    def folder(self, **kwargs):
        f = calls.session_folder(**kwargs)
        self.addCleanup(shutil.rmtree, f, True)
        return f

    def test_esc_in_each_pause_ends_the_session_with_no_later_command(self):
        # From the choice: the pause after the initialisation to tick 38,
        # the one after the dial to 57, then the wait; the modem answers
        # the dial at once, and the pause after the connect runs to 95.
        # The ESC comes in the middle of each.
        cases = (  # ticks after the choice, the dial answer, the commands the modem gets
            (19, "CONNECT 9600", ["ATS0=0 Q0 V1"]),
            (48, "CONNECT 9600", ["ATS0=0 Q0 V1", "ATDT5551234"]),
            (80, "RINGING", ["ATS0=0 Q0 V1", "ATDT5551234"]),
            (80, "CONNECT 9600", ["ATS0=0 Q0 V1", "ATDT5551234"]),
        )
        machines, results = [], []
        for n, (ticks, answer, _) in enumerate(cases):
            folder = self.folder(settings={"phone_number": "5551234"}, plan=calls.plan_text())
            results.append((folder, os.path.join(folder, "peer.json")))
            keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + f"WAIT {ticks} ESC\n" + calls.LEAVE
            machines.append(Machine(folder, "VSMODEM.COM", keys=keys, timeout=60,
                                    serial=f"nullmodem server:127.0.0.1 port:{5100 + n}",
                                    peer=f"{sys.executable} {PEER} modem {results[-1][1]} --port {5100 + n} "
                                         f"--dial-answer {shlex.quote(answer)}"))
        runs = dostest.run_machines(*machines)
        for (ticks, answer, commands), run, (folder, result) in zip(cases, runs, results):
            with self.subTest(ticks=ticks, answer=answer):
                self.assertEqual(run.status, 1, run.output)
                self.assertEqual(run.keys_typed, run.keys_total, run.output)
                # welcome, form, list, form: the ESC's screen is the last one before the form
                self.assertEqual(len(run.captures), 4, run.output)
                self.assertIsNone(calls.game_log(folder), "no game")
                with open(result) as f:
                    peer = json.load(f)
                self.assertEqual(peer["commands"], commands, peer)
                # A break, then DTR and RTS down.
                after = [byte for byte, _ in peer["status"]]
                breaks = [k for k, byte in enumerate(after) if byte & 4]
                self.assertTrue(breaks, peer)
                self.assertTrue([byte for byte in after[breaks[0]:] if not byte & 3], peer)

    def test_a_uart_with_nothing_attached_is_told_within_3_seconds_like_the_host_twin(self):
        # serial1=dummy, as the package's DOSBOX.CFG sets up COM2: nothing
        # ever answers. The ESC comes 3 s after the choice: the box must
        # be up before it. The host twin's modem is on COM2, so that its
        # COM1 is a UART with nothing attached too.
        folder, host_folder = self.folder(settings={"phone_number": "5551234"}), self.folder(
            settings={"phone_number": "5551234"})
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "WAIT 55 ESC\n" + calls.LEAVE
        with ThreadPoolExecutor(2) as pool:
            dos_job = pool.submit(lambda: dostest.run_machines(
                Machine(folder, "VSMODEM.COM", keys=keys, serial="dummy", timeout=30))[0])
            host_job = pool.submit(dostest.run_host, host_twin(), host_folder, keys, 60, ("--com", "2"))
            dos, host = dos_job.result(), host_job.result()
        for run, name in ((dos, "DOSBox"), (host, "host twin")):
            self.assertEqual(run.status, 1, f"{name}: {run.output}")
            self.assertEqual(run.keys_typed, run.keys_total, f"{name}: {run.output}")
            self.assertEqual(len(run.captures), 5, f"{name}: {run.output}")  # welcome, form, list, box, form
        box = dos.captures[3]
        self.assertIn("The modem did not answer:  nothing came back on COM1 (port 3F8h IRQ 4)", box.row_text(12))
        self.assertEqual(box.keys_typed, 3, "the box came before the ESC")
        self.assertIn('Sending modem initialization command "ATS0=0 Q0 V1"', box.row_text(6))
        self.assertNotIn("dial", box.row_text(7))
        for n, (d, h) in enumerate(zip(dos.captures, host.captures)):
            self.assertEqual(d.cells, h.cells, f"capture {n}")

    def test_the_line_is_let_go_as_the_game_ends_though_the_key_comes_20_s_later(self):
        # The game sends its line at once and half a second later, then
        # ends a tick after that; the key of "Press a key to continue"
        # comes 30 s after the choice, some 20 s after the game's end.
        folder = self.folder(settings={"phone_number": "5551234"}, plan=calls.plan_text(send="END", expect="NEVER",
                                                                                          limit=9))
        result = os.path.join(folder, "peer.json")
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "WAIT 546 ENTER\n" + calls.LEAVE
        run = dostest.run_machines(Machine(folder, "VSMODEM.COM", keys=keys, timeout=90,
                                           serial="nullmodem server:127.0.0.1 port:5110",
                                           peer=f"{sys.executable} {PEER} modem {result} --port 5110"))[0]
        self.assertEqual(run.status, 1, run.output)
        self.assertEqual(run.keys_typed, run.keys_total, run.output)
        self.assertIsNotNone(calls.game_log(folder), run.output)
        with open(result) as f:
            peer = json.load(f)
        self.assertEqual(peer["data"].count("END\r"), 2, peer)
        # The game's last byte, then within 2 s the break and DTR down.
        self.assertIsNotNone(peer["last_data"], peer)
        after = [(byte, at) for byte, at in peer["status"] if at is not None and at > peer["last_data"]]
        breaks = [k for k, (byte, _) in enumerate(after) if byte & 4]
        self.assertTrue(breaks, peer)
        drops = [at for byte, at in after[breaks[0]:] if not byte & 2]
        self.assertTrue(drops, peer)
        self.assertLess(drops[0] - peer["last_data"], 2.0, peer)
        # The connect line was on the screen before the game, and is still
        # there when "Press a key to continue" waits (scrolled up by it).
        waiting = screen_with(run, "Press a key to continue")
        self.assertEqual(len(waiting), 1, run.output)
        shown = run.captures[waiting[0]]
        rows = [shown.row_text(r).strip() for r in range(shown.rows)]
        k = rows.index("Connection successful")
        self.assertEqual(rows[k + 1:k + 3], ["Modem said CONNECT 9600", "Spawning Vector Siege..."])


class EndingsTest(unittest.TestCase):
    """Sessions that end badly on the way to the game or after it, compared
    with the host twin."""

    def folder(self, **kwargs):
        f = calls.session_folder(**kwargs)
        self.addCleanup(shutil.rmtree, f, True)
        return f

    def test_a_call_turned_away_at_once_shows_an_error_box_and_starts_no_game(self):
        # B sits on its form, so its modem turns calls away (DTR is low): A's
        # modem answers CONNECT 57600 and NO CARRIER at once. The host twin
        # dials a port that takes the connection and closes it.
        port = free_loopback_port()
        settings = {"phone_number": f"127.0.0.1:{port}"}
        b_folder, a_folder, host_folder = (self.folder(settings=settings, plan=calls.plan_text()) for _ in range(3))
        b_keys = calls.WELCOME + "WAIT 360 ESC\n"  # leaves the form once A is done
        a_keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        b, a = dostest.run_machines(
            Machine(b_folder, "VSMODEM.COM", keys=b_keys, serial=modem(port), timeout=60),
            Machine(a_folder, "VSMODEM.COM", keys=a_keys, serial=modem(7014), timeout=60, delay=2))
        # The host twin's clock follows the host's, so that the far end has
        # closed the connection within the pause, as it has for A.
        with refusing_listener(port):
            host = dostest.run_host(host_twin(), host_folder, a_keys, args=("--real-time",))
        self.assertEqual(b.status, 1, b.output)
        for run, name in ((a, "A"), (host, "host twin")):
            self.assertEqual(run.status, 1, f"{name}: {run.output}")
            self.assertEqual(run.keys_typed, run.keys_total, f"{name}: {run.output}")
            box = screen_with(run, "The connection was lost before the game started")
            self.assertEqual(len(box), 1, f"{name}: {run.output}")
            self.assertFalse(screen_with(run, "Spawning Vector Siege"), name)
            self.assertIn("** START A VECTOR SIEGE MODEM SESSION **", run.captures[-1].row_text(19), name)
        self.assertIsNone(calls.game_log(a_folder), "A started no game")
        self.assertEqual(len(a.captures), len(host.captures), a.output)
        for n, (d, h) in enumerate(zip(a.captures, host.captures)):
            self.assertEqual(d.cells, h.cells, f"capture {n}")

    def test_the_host_twin_on_its_form_turns_a_dosbox_caller_away(self):
        # The terminal run's TCP modem, as `make run --listen` gives it, with
        # the launcher on its form (DTR low): the host twin on the host's
        # clock runs in DOSBox's namespace as the line's other end. The
        # DOSBox caller's modem answers CONNECT and NO CARRIER at once.
        port = 7020
        twin_folder = self.folder()
        a_folder = self.folder(settings={"phone_number": f"127.0.0.1:{port}"}, plan=calls.plan_text())
        work = tempfile.mkdtemp(prefix="twin-")
        self.addCleanup(shutil.rmtree, work, True)
        key_file, out = os.path.join(work, "keys.txt"), os.path.join(work, "out")
        os.makedirs(out)
        with open(key_file, "w") as f:
            f.write(calls.WELCOME + "WAIT 250 ESC\n")  # about 14 s on the form
        q = shlex.quote
        twin = (f"cd {q(twin_folder)} && touch \"$DOSRUN_PEER_READY\" && {q(host_twin())} --keys {q(key_file)} "
                f"--out {q(out)} --real-time --listen {port} > {q(os.path.join(work, 'twin.txt'))} 2>&1; true")
        a_keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        a = dostest.run_machines(Machine(a_folder, "VSMODEM.COM", keys=a_keys, serial=modem(7021), timeout=60,
                                         peer=twin))[0]
        self.assertEqual(a.status, 1, a.output)
        self.assertEqual(a.keys_typed, a.keys_total, a.output)
        self.assertEqual(len(screen_with(a, "The connection was lost before the game started")), 1, a.output)
        self.assertFalse(screen_with(a, "Spawning Vector Siege"))
        self.assertIsNone(calls.game_log(a_folder), "A started no game")
        with open(os.path.join(work, "twin.txt")) as f:
            twin_output = f.read()
        self.assertIn("keys 2 of 2", twin_output)
        self.assertIn("status 1", twin_output)

    def test_a_game_that_leaves_mode_13h_or_mode_1_gives_back_an_80_column_form(self):
        # The session goes on to the game on the modem's own NO CARRIER; the
        # game ends in its own video mode.
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
        for mode in (0x13, 0x01):
            with self.subTest(mode=mode):
                # The same number on both: nobody listens there, in DOSBox's
                # namespace or outside.
                settings = {"phone_number": f"127.0.0.1:{free_loopback_port()}", "modem_connect": "NO CARRIER"}
                plan = calls.plan_text(mode=mode)
                dos_folder, host_folder = self.folder(settings=settings, plan=plan), self.folder(settings=settings, plan=plan)
                with ThreadPoolExecutor(2) as pool:
                    dos_job = pool.submit(lambda: dostest.run_machines(
                        Machine(dos_folder, "VSMODEM.COM", keys=keys, serial=modem(7015), timeout=60))[0])
                    host_job = pool.submit(dostest.run_host, host_twin(), host_folder, keys)
                    dos, host = dos_job.result(), host_job.result()
                self.assertIsNotNone(calls.game_log(dos_folder), dos.output)
                for run, name in ((dos, "DOSBox"), (host, "host twin")):
                    self.assertEqual(run.status, 1, f"{name}: {run.output}")
                    self.assertEqual(run.keys_typed, run.keys_total, f"{name}: {run.output}")
                    # "Press a key" waits in the game's mode; the form after it is text again.
                    self.assertEqual(run.captures[-2].video_mode, mode, name)
                    form = run.captures[-1]
                    self.assertEqual((form.columns, form.rows, form.video_mode), (80, 25, 3), name)
                    self.assertIn("** START A VECTOR SIEGE MODEM SESSION **", form.row_text(19), name)
                    # DOS has its own mode back at the exit.
                    self.assertEqual((run.final.columns, run.final.video_mode), (80, 3), name)
                self.assertEqual(dos.captures[-1].cells, host.captures[-1].cells)
                self.assertEqual(dos.final.cells, host.final.cells)


@contextlib.contextmanager
def refusing_listener(port):
    """A loopback port that takes each connection and closes it at once: a
    call that is answered and ends straight away."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(4)
    stop = threading.Event()

    def serve():
        while not stop.is_set():
            try:
                conn, _ = server.accept()
            except OSError:
                return  # closed
            conn.close()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    try:
        yield
    finally:
        stop.set()
        server.shutdown(socket.SHUT_RDWR)
        server.close()
        thread.join()


def image_symbols(*names):
    """Values of the linker's symbols in the launcher's ELF image."""
    out = subprocess.run(["nm", os.path.join(dostest.dos_build(), "VSMODEM.COM.elf")],
                         capture_output=True, text=True, check=True).stdout
    table = {parts[2]: int(parts[0], 16) for parts in (line.split() for line in out.splitlines()) if len(parts) == 3}
    return [table[n] for n in names]


class SwapTest(unittest.TestCase):
    """While the game runs, the launcher's upper part waits in XMS."""

    def test_the_game_runs_with_the_launcher_swapped_out_and_without_xms_whole(self):
        # Both sessions go on to the game on the modem's own NO CARRIER. The
        # game calls the Ctrl-C and critical-error handlers it inherited from
        # the launcher, whose stubs and bodies must be in memory then.
        folders, machines = {}, []
        for n, no_xms in enumerate((False, True)):
            folders[no_xms] = self.folder_for_swap()
            machines.append(Machine(folders[no_xms], "VSMODEM.COM", keys=calls.DIAL_PLAY_AND_LEAVE,
                                    serial=modem(7007 + n), vectors=True, timeout=60, no_xms=no_xms))
        runs = dict(zip((False, True), dostest.run_machines(*machines)))
        held = {}
        for no_xms, run in runs.items():
            with self.subTest(no_xms=no_xms):
                log = calls.game_log(folders[no_xms])
                self.assertIsNotNone(log, run.output)
                self.assertEqual(log["guards"], "int23 returned, int24 AL=03", log)
                held[no_xms] = int(log["parent"])
                # Back from the game with the swapped code and texts in place.
                self.assertEqual(run.status, 1, run.output)
                self.assertEqual(run.keys_typed, run.keys_total, run.output)
                self.assertTrue(screen_with(run, "Press a key to continue"))
                self.assertIn("** START A VECTOR SIEGE MODEM SESSION **", run.captures[-1].row_text(19))
                self.assertTrue(run.vectors_before)
                self.assertEqual(run.vectors_before, run.vectors_after)
        # Swapped, the launcher holds its block up to __swap_start; without
        # XMS its whole image (the environment block is the same in both).
        swap_start, paragraphs = image_symbols("__swap_start", "__memory_paragraphs")
        self.assertEqual(held.get(True, 0) - held.get(False, 0), paragraphs - swap_start // 16, held)

    def folder_for_swap(self):
        f = calls.no_carrier_folder(calls.plan_text(guards=True))
        self.addCleanup(shutil.rmtree, f, True)
        return f

    def test_a_game_that_stays_resident_above_the_launcher_hangs_up_and_ends_it_with_status_1(self):
        # The far side is a scripted modem on the null-modem wire, which
        # sees what the UART does: CONNECT to the dial, then the game stays
        # resident right above the launcher, whose image cannot come back,
        # with the line's IRQ vector pointing into the memory it keeps.
        folder = calls.session_folder(settings={"phone_number": "5551234"},
                                      plan=calls.plan_text(resident=True, irq_hook=True))
        self.addCleanup(shutil.rmtree, folder, True)
        result = os.path.join(folder, "peer.json")
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL
        run = dostest.run_machines(Machine(folder, "VSMODEM.COM", keys=keys, timeout=60,
                                           serial="nullmodem server:127.0.0.1 port:5000",
                                           peer=f"{sys.executable} {PEER} modem {result}"))[0]
        self.assertIsNotNone(calls.game_log(folder), run.output)
        self.assertEqual(run.status, 1, run.output)
        text = "".join(run.final.row_text(r) for r in range(run.final.rows))
        self.assertIn("Not enough memory to return from the game", text)
        with open(result) as f:
            peer = json.load(f)
        self.assertEqual(peer["commands"][:2], ["ATS0=0 Q0 V1", "ATDT5551234"], peer)
        # After the connect: a break, then DTR and RTS down, seen on the wire
        # while the machine was still on (the connection ended later).
        after = [(byte, at) for byte, at in peer["status"] if at is not None]
        breaks = [n for n, (byte, _) in enumerate(after) if byte & 4]
        self.assertTrue(breaks, peer)
        drop = [(byte, at) for byte, at in after[breaks[0]:] if not byte & 3]
        self.assertTrue(drop, peer)
        self.assertLess(drop[0][1], peer["ended"], peer)
        # The vectors the launcher took are back, IRQ 4's too, which the game
        # had taken over (any others the game hooked stay with it).
        self.assertTrue(run.vectors_exit, run.output)
        for vector in (0x23, 0x24, 0x0C):
            self.assertEqual(run.vectors_exit[vector], run.vectors_start[vector], hex(vector))


def free_loopback_port():
    """A loopback port nobody listens on now (for the host twin, which dials outside a namespace)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


if __name__ == "__main__":
    unittest.main()
