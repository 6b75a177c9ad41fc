"""The DOSBox harness itself, run on KEYECHO.COM: keys arrive in order and at
their time, a capture is taken once per key wait, exit statuses come back."""
import os
import re
import shutil
import subprocess
import sys
import unittest
from concurrent.futures import ThreadPoolExecutor

import dostest


def key_lines(capture):
    """(word, ticks) of each "key XXXX after N" line on the screen."""
    found = []
    for r in range(capture.rows):
        m = re.match(r"key ([0-9A-F]{4}) after (\d+)", capture.row_text(r))
        if m:
            found.append((int(m.group(1), 16), int(m.group(2))))
    return found


class HarnessTest(unittest.TestCase):
    def setUp(self):
        self.folder = dostest.folder_with(os.path.join(dostest.dos_build(), "KEYECHO.COM"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_keys_arrive_in_order_with_one_capture_per_wait(self):
        run = dostest.run_dos(self.folder, "KEYECHO.COM", "0",
                              keys='"aB" ENTER\nWAIT 9 F1 # a timed key\nALT-X CTRL-C ESC\n')
        expected = [0x1E61, 0x3042, 0x1C0D, 0x3B00, 0x2D00, 0x2E03, 0x011B]
        self.assertEqual(run.status, 0, run.output)
        self.assertEqual((run.keys_typed, run.keys_total), (7, 7))
        self.assertEqual([w for w, _ in key_lines(run.final)], expected)
        self.assertGreaterEqual(dict(key_lines(run.final))[0x3B00], 9)
        # One capture per read, taken before its key: capture k shows k keys.
        self.assertEqual(len(run.captures), len(expected))
        for k, capture in enumerate(run.captures):
            self.assertEqual((capture.kind, capture.sequence, capture.keys_typed), ("key wait", k, k))
            self.assertEqual([w for w, _ in key_lines(capture)], expected[:k])
            self.assertEqual(capture.row_text(0).rstrip(), "ready")
        self.assertEqual((run.final.kind, run.final.keys_typed), ("end", 7))
        self.assertEqual((run.final.columns, run.final.rows), (80, 25))
        self.assertEqual((run.final.cursor_column, run.final.cursor_row), (0, 8))
        self.assertEqual(run.final.attr(0, 0), 0x07)
        # The vectors were recorded at the exit call; this program changes none.
        self.assertEqual(len(run.vectors_exit), 256)
        self.assertEqual(run.vectors_exit, run.vectors_start)

    def test_keys_typed_ahead_wait_in_the_ring_before_the_program_asks(self):
        run = dostest.run_dos(self.folder, "KEYECHO.COM", "0", keys='"a" AHEAD "b" AHEAD "c" ESC')
        self.assertEqual(run.status, 0, run.output)
        self.assertEqual([w for w, _ in key_lines(run.final)], [0x1E61, 0x3062, 0x2E63, 0x011B])
        # b and c were in the ring with a: no wait of their own, no capture.
        self.assertEqual([c.keys_typed for c in run.captures], [0, 3])

    def test_exit_status_is_reported(self):
        statuses = [0, 1, 255]
        with ThreadPoolExecutor(len(statuses)) as pool:
            runs = list(pool.map(lambda s: dostest.run_dos(self.folder, "KEYECHO.COM", str(s), keys="ESC"),
                                 statuses))
        self.assertEqual([r.status for r in runs], statuses)

    def test_timed_keys_reach_a_program_that_only_polls(self):
        run = dostest.run_dos(self.folder, "KEYECHO.COM", "3", "/P", keys='WAIT 4 "x" WAIT 6 ESC')
        self.assertEqual(run.status, 3, run.output)
        keys = key_lines(run.final)
        self.assertEqual([w for w, _ in keys], [0x2D78, 0x011B])
        self.assertGreaterEqual(keys[1][1], 6)
        self.assertEqual(run.captures, [])  # it never waited in a key read

    def test_a_read_after_the_last_key_ends_the_run_as_a_stall(self):
        run = dostest.run_dos(self.folder, "KEYECHO.COM", "0", keys='"a"', timeout=60)
        self.assertIsNone(run.status)
        self.assertIn("stall:", run.output)
        self.assertEqual([c.kind for c in run.captures], ["key wait", "stall"])
        self.assertEqual([w for w, _ in key_lines(run.captures[1])], [0x1E61])

    @dostest.dosbox_only("disk of a size of its own, nor machines side by side")
    def test_a_disk_of_its_own_for_one_machine_is_filled_and_copied_back_after_a_stall(self):
        other = dostest.folder_with(os.path.join(dostest.dos_build(), "KEYECHO.COM"))
        try:
            plain, disk = dostest.run_machines(
                dostest.Machine(other, "KEYECHO.COM", ("0",), keys="ESC"),
                dostest.Machine(self.folder, "KEYECHO.COM", ("0",), keys="", timeout=60, disk="64k", fill=True))
            self.assertEqual(plain.status, 0, plain.output)
            self.assertIsNone(disk.status)
            self.assertIn("stall:", disk.output)
            self.assertNotIn("stall:", plain.output)
            # The disk was full to its last 4 KB page, and it came back although
            # dosrun ended DOSBox; the other machine's folder has no disk of its own.
            sizes = {n: os.path.getsize(os.path.join(self.folder, n)) for n in os.listdir(self.folder)}
            self.assertEqual(sorted(sizes), ["FILLER.BIN", "KEYECHO.COM"])
            self.assertEqual(sum(-(-size // 4096) for size in sizes.values()), 16)
            self.assertEqual(os.listdir(other), ["KEYECHO.COM"])
        finally:
            shutil.rmtree(other, ignore_errors=True)

    def test_options_dosbox_x_cannot_serve_are_refused_by_name(self):
        run = [self.folder, "KEYECHO.COM", "0"]
        cases = [("--serial", ["--serial", "modem listenport:5000"] + run), ("--peer", ["--peer", "true"] + run),
                 ("--disk", ["--disk", "64k"] + run), ("--and", run + ["--and"] + run)]
        for option, args in cases:
            with self.subTest(option):
                p = subprocess.run([sys.executable, dostest.DOSRUN, "--engine", "dosbox-x", "--tools",
                                    dostest.dos_build()] + args, capture_output=True, text=True, timeout=30)
                self.assertEqual(p.returncode, 3, p.stdout + p.stderr)
                self.assertIn(f"{option} cannot be served by --engine dosbox-x", p.stderr)

    def test_a_program_that_never_ends_is_stopped_at_its_limit_with_where(self):
        # It polls for ever (no key wait, so no stall): the time-out says so.
        run = dostest.run_dos(self.folder, "KEYECHO.COM", "0", "/P", keys="", timeout=3)
        self.assertIsNone(run.status)
        self.assertRegex(run.output, r"timeout after \d+\.\d s \(limit 3 s from --timeout\): the program did not end")

    def test_a_fault_in_the_script_stops_the_run(self):
        run = dostest.run_dos(self.folder, "KEYECHO.COM", "0", keys="ENTER\nESC BOGUS\n", timeout=10)
        self.assertIn("line 2 column 5: unknown key name", run.output)
        self.assertIsNone(run.status)


if __name__ == "__main__":
    unittest.main()
