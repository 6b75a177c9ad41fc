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


def config_file(**values):
    """The file a save writes, with the given keys' values in place of the defaults."""
    lines = []
    for line in DEFAULT_CONFIG:
        key = line.split("=", 1)[0]
        lines.append(f"{key}={values[key]}" if key in values else line)
    return "".join(line + "\r\n" for line in lines).encode()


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

    def write(self, folder, name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def read(self, folder, name):
        path = dostest.find_file(folder, name)
        if path is None:
            return None
        with open(path, "rb") as f:
            return f.read()

    def assert_same_final_screens(self, dos, host):
        self.assertEqual(len(dos.captures), len(host.captures))
        for a, b in zip(dos.captures, host.captures):
            self.assertEqual(a.cells, b.cells)
        for row in range(1, 24):
            self.assertEqual(dos.final.row_bytes(row), host.final.row_bytes(row), f"row {row}")
            self.assertEqual(dos.final.row_attrs(row), host.final.row_attrs(row), f"row {row}")

    def test_a_full_disk_that_reports_the_writes_done_keeps_the_old_file(self):
        # DOSBox reports every write and the close as done although nothing
        # reached the full disk: only the file read back shows it.
        old = b"com_speed=2400\r\nmission=Wing mode\r\nphone_name_1=Home 1\r\nphone_number_1=555 0100\r\n"
        self.assertEqual(len(old), 81)
        self.write(self.dos_folder, "VSMODEM.CFG", old)
        # The host twin's save fails on a read-only file: the same exit screen.
        self.write(self.host_folder, "vsmodem.cfg", old)
        os.chmod(os.path.join(self.host_folder, "vsmodem.cfg"), 0o444)
        with ThreadPoolExecutor(2) as pool:
            dos_job = pool.submit(dostest.run_dos, self.dos_folder, "VSMODEM.COM", keys="ESC", disk="64k", fill=True)
            host_job = pool.submit(dostest.run_host, host_twin(), self.host_folder, keys="ESC")
            dos, host = dos_job.result(), host_job.result()
        os.chmod(os.path.join(self.host_folder, "vsmodem.cfg"), 0o644)

        self.assertEqual(dos.status, 1, dos.output)
        self.assertIsNotNone(self.read(self.dos_folder, "FILLER.BIN"), "the disk was not filled")
        self.assertEqual(self.read(self.dos_folder, "VSMODEM.CFG"), old)
        self.assertIsNone(self.read(self.dos_folder, "VSMODEM.NEW"))
        self.assertIsNone(self.read(self.dos_folder, "VSMODEM.TMP"))
        self.assertIn("could not be saved", dos.final.row_text(7))
        self.assert_same_final_screens(dos, host)

    def test_a_save_cut_short_is_recovered_at_the_next_start(self):
        # Stopped after VSMODEM.CFG was removed: the complete new file is
        # all there is.
        complete = config_file(com_speed="2400", phone_name_1="Home", phone_number_1="555 0100")
        for folder in (self.dos_folder, self.host_folder):
            self.write(folder, "VSMODEM.NEW", complete)
        with ThreadPoolExecutor(2) as pool:
            dos_job = pool.submit(dostest.run_dos, self.dos_folder, "VSMODEM.COM", keys="ESC")
            host_job = pool.submit(dostest.run_host, host_twin(), self.host_folder, keys="ESC")
            dos, host = dos_job.result(), host_job.result()

        self.assertEqual(dos.status, 1, dos.output)
        for folder in (self.dos_folder, self.host_folder):
            self.assertEqual(self.read(folder, "VSMODEM.CFG"), complete, folder)
            self.assertIsNone(self.read(folder, "VSMODEM.NEW"), folder)
        self.assertIn("are kept in VSMODEM.CFG", dos.final.row_text(7))
        self.assert_same_final_screens(dos, host)


if __name__ == "__main__":
    unittest.main()
