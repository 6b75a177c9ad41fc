"""VSMODEM.COM in DOSBox, compared with the launcher's main on the simulated
PC (vsmodem_script) for the same keys."""
import os
import shutil
import unittest
from concurrent.futures import ThreadPoolExecutor

import dostest

DEFAULT_CONFIG = (
    ["modem_init=ATS0=0 Q0 V1", "modem_dial=ATDT", "modem_answer=ATA", "modem_autoanswer=ATS0=1",
     "modem_connect=CONNECT", "modem_timeout=60", "hwhandshake=OFF", "mission=Duel mode",
     "com_speed=9600", "com_channel=COM1  port 3F8  IRQ 4", "phone_number="]
    + [f"phone_{what}_{n}=" for n in range(1, 9) for what in ("name", "number")])


def host_twin():
    path = os.environ.get("VSMODEM_SCRIPT")
    if not path or not os.path.exists(path):
        raise RuntimeError("VSMODEM_SCRIPT must name the vsmodem_script program")
    return path


class VsmodemTest(unittest.TestCase):
    def setUp(self):
        self.dos_folder = dostest.folder_with(os.path.join(dostest.dos_build(), "VSMODEM.COM"))
        self.host_folder = dostest.folder_with()

    def tearDown(self):
        shutil.rmtree(self.dos_folder, ignore_errors=True)
        shutil.rmtree(self.host_folder, ignore_errors=True)

    def test_escape_on_the_welcome_screen_writes_defaults_and_shows_the_exit_image(self):
        with ThreadPoolExecutor(2) as pool:
            dos_job = pool.submit(dostest.run_dos, self.dos_folder, "VSMODEM.COM", keys="ESC")
            host_job = pool.submit(dostest.run_host, host_twin(), self.host_folder, keys="ESC")
            dos, host = dos_job.result(), host_job.result()

        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(host.status, 1, host.output)
        self.assertEqual(dos.keys_typed, 1)

        expected = "".join(line + "\r\n" for line in DEFAULT_CONFIG).encode()
        self.assertEqual(len(expected), 484)
        for folder in (self.dos_folder, self.host_folder):
            path = dostest.find_file(folder, "vsmodem.cfg")
            self.assertIsNotNone(path, folder)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), expected)

        # One key wait, on the welcome screen, alike on both.
        self.assertEqual(len(dos.captures), 1)
        self.assertEqual(len(host.captures), 1)
        self.assertEqual(dos.captures[0].cells, host.captures[0].cells)
        self.assertIn("- Welcome to VSMODEM -", dos.captures[0].row_text(6))

        final, twin = dos.final, host.final
        self.assertEqual((final.columns, final.rows), (80, 25))
        self.assertEqual(final.row_bytes(0), b" " * 80)
        for row in range(1, 24):
            self.assertEqual(final.row_bytes(row), twin.row_bytes(row), f"row {row}")
            self.assertEqual(final.row_attrs(row), twin.row_attrs(row), f"row {row}")
        self.assertNotEqual(set(final.cells[160:2 * 80 * 24]), {0x20, 0x07}, "the exit image is blank")
        self.assertEqual(final.row_bytes(24), b" " * 80)
        self.assertEqual((final.cursor_column, final.cursor_row), (0, 24))
        self.assertEqual((twin.cursor_column, twin.cursor_row), (0, 24))

        # DOS restores INT 23h and 24h from the PSP as a program ends: what the
        # launcher left shows only in the copy taken at its exit call.
        self.assertTrue(dos.vectors_exit, "no vector record at the exit call")
        for vector in (0x23, 0x24):
            self.assertEqual(dos.vectors_exit[vector], dos.vectors_start[vector], f"INT {vector:02X}h")


if __name__ == "__main__":
    unittest.main()
