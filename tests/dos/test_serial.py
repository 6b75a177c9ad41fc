"""The serial driver in DOSBox, against peers nobody here wrote: DOSBox's
emulated Hayes modem and its null-modem wire, through COMTEST.COM."""
import json
import os
import shutil
import sys
import tempfile
import unittest

import dostest

PEER = os.path.join(dostest.HERE, "nullmodem_peer.py")
NULL_MODEM = "nullmodem server:127.0.0.1 port:5000"  # the peer listens in the run's namespace
COM1_VECTOR = 0x0C


def read_report(folder):
    """COMTEST.TXT as {name: value}."""
    return dostest.read_pairs(folder, "COMTEST.TXT") or {}


class SerialTest(unittest.TestCase):
    def setUp(self):
        self.folder = dostest.folder_with(os.path.join(dostest.dos_build(), "COMTEST.COM"))
        self.scratch = tempfile.mkdtemp(prefix="serialtest-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def assert_left_as_found(self, run, report):
        self.assertEqual(report.get("mask-after"), report.get("mask-before"), report)
        self.assertEqual(report.get("vector-after"), report.get("vector-before"), report)
        self.assertTrue(run.vectors_exit, run.output)
        self.assertEqual(run.vectors_exit[COM1_VECTOR], run.vectors_start[COM1_VECTOR])

    def test_modem_answers_at_with_ok_through_the_ring(self):
        run = dostest.run_dos(self.folder, "COMTEST.COM", "AT", vectors=True, timeout=30,
                              serial="modem listenport:5001")
        report = read_report(self.folder)
        self.assertEqual(run.status, 0, run.output + str(report))
        # The modem echoes the command, then frames its result.
        self.assertEqual(report["bytes"], "41 54 0D 0D 0A 4F 4B 0D 0A")
        self.assert_left_as_found(run, report)

    def test_null_modem_64k_echoed_at_115200_every_byte_checked(self):
        result = os.path.join(self.scratch, "echo.json")
        run = dostest.run_dos(self.folder, "COMTEST.COM", "ECHO", "65536", vectors=True, timeout=90,
                              serial=NULL_MODEM,
                              peer=f"{sys.executable} {PEER} echo 65536 {result}")
        report = read_report(self.folder)
        self.assertEqual(run.status, 0, run.output + str(report))
        with open(result) as f:
            echo = json.load(f)
        self.assertEqual((echo["sent"], echo["received"], echo["first_difference"]), (65536, 65536, -1), echo)
        self.assertEqual(run.peer_status, 0)
        self.assertEqual(report["putc-failed"], "0")
        # DTR and RTS went up at the open and down at the close (DOSBox's
        # status bytes: bit 0 RTS, bit 1 DTR).
        self.assertIn(3, echo["status"])
        self.assertEqual(echo["status"][-1], 0)
        self.assert_left_as_found(run, report)


if __name__ == "__main__":
    unittest.main()
