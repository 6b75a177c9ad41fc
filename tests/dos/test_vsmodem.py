"""VSMODEM.COM in DOSBox, compared with the launcher's main on the simulated
PC (vsmodem_script) for the same keys."""
import os
import shutil
import unittest

import dostest

DEFAULT_CONFIG = (
    ["modem_init=ATS0=0 Q0 V1", "modem_dial=ATDT", "modem_answer=ATA", "modem_autoanswer=ATS0=1",
     "modem_connect=CONNECT", "modem_timeout=60", "hwhandshake=OFF", "mission=Duel mode",
     "com_speed=9600", "com_channel=COM1  port 3F8  IRQ 4", "phone_number="]
    + [f"phone_{what}_{n}=" for n in range(1, 9) for what in ("name", "number")])


# A run that changes a setting of every kind on the form and leaves with ESC:
# the dial command through the line editor, time-out, speed, handshaking and
# mission through their pick lists, and the telephone number through a
# directory entry with a name and a number; F1 opens the help from the
# directory and from the form, and comes back.
# Keys marked AHEAD are typed before the box that follows appears: the box
# must discard them (were they read, the values would come out otherwise).
EDIT_EVERY_KIND = """
ENTER                                                   # welcome screen
DOWN ENTER RIGHT RIGHT RIGHT DEL "P" ENTER              # dial: ATDT -> ATDP
DOWN DOWN DOWN DOWN ENTER AHEAD DOWN AHEAD DOWN DOWN DOWN ENTER   # time-out: 60 -> 120
DOWN DOWN ENTER AHEAD UP AHEAD UP DOWN ENTER            # speed: 9600 -> 19200
DOWN ENTER DOWN ENTER                                   # handshaking: Use RTS/CTS
DOWN ENTER TAB ENTER                                    # mission: Wing mode
DOWN ENTER AHEAD DOWN AHEAD TAB                         # the directory, on entry 0
ENTER "Ann" ENTER RIGHT ENTER "127.0.0.1:5000" ENTER
F1 ESC ESC ESC                                          # help from the directory, then leave it
F1 ESC ESC                                              # help: topic list, page, back
ESC
"""

CHOSEN = {
    "modem_dial": "ATDP", "modem_timeout": "120", "com_speed": "19200", "hwhandshake": "Use RTS/CTS",
    "mission": "Wing mode", "phone_number": "127.0.0.1:5000 [Ann]",
    "phone_name_1": "Ann", "phone_number_1": "127.0.0.1:5000",
}


def config_with(values):
    lines = []
    for line in DEFAULT_CONFIG:
        key = line.split("=", 1)[0]
        lines.append(f"{key}={values[key]}" if key in values else line)
    return "".join(line + "\r\n" for line in lines).encode()


def host_twin():
    return dostest.env_path("VSMODEM_SCRIPT", "the vsmodem_script program")


class StartUpTest(unittest.TestCase):
    @unittest.skipIf(dostest.ENGINE == "dosbox-x",
                     "the start-up code is the same on both emulators, and DOSBox-X takes a minute for the search")
    def test_too_little_memory_at_the_start_ends_with_status_1(self):
        # LOADFIX keeps a block of conventional memory, so that the one left
        # holds the launcher's file but not its data and stack: the start-up
        # code says so and ends. The sizes are tried from large to small until
        # one falls into that window (with the larger ones DOS cannot load the
        # file at all, or LOADFIX gets no block and the launcher starts).
        folder = dostest.folder_with(os.path.join(dostest.dos_build(), "VSMODEM.COM"))
        self.addCleanup(shutil.rmtree, folder, True)
        conf = os.path.join(folder, "LOW.CFG")
        for kilobytes in range(600, 500, -4):
            with open(conf, "w", newline="") as f:
                f.write(f"[autoexec]\r\nmount c .\r\nc:\r\nloadfix -{kilobytes}\r\nVSMODEM.COM\r\n")
            run = dostest.run_dos(folder, None, conf=conf, timeout=8)
            screen = run.final
            if screen and any("Not enough memory" in screen.row_text(r) for r in range(screen.rows)):
                self.assertEqual(run.status, 1, f"loadfix -{kilobytes}: {run.output}")
                return
        self.fail("no LOADFIX size left too little memory")


class VsmodemTest(unittest.TestCase):
    def setUp(self):
        self.dos_folder = dostest.folder_with(os.path.join(dostest.dos_build(), "VSMODEM.COM"))
        self.host_folder = dostest.folder_with()

    def tearDown(self):
        shutil.rmtree(self.dos_folder, ignore_errors=True)
        shutil.rmtree(self.host_folder, ignore_errors=True)

    def run_both(self, keys):
        return dostest.run_both(self.dos_folder, "VSMODEM.COM", host_twin(), self.host_folder, keys)

    def read_config(self, folder):
        path = dostest.find_file(folder, "vsmodem.cfg")
        self.assertIsNotNone(path, folder)
        with open(path, "rb") as f:
            return f.read()

    def test_every_kind_of_setting_is_edited_saved_and_shown_at_the_next_start(self):
        hlp = os.path.join(dostest.dos_build(), "VSMODEM.HLP")
        for folder in (self.dos_folder, self.host_folder):
            shutil.copy(hlp, folder)
        dos, host = self.run_both(EDIT_EVERY_KIND)
        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(host.status, 1, host.output)
        self.assertEqual(dos.keys_typed, dos.keys_total, dos.output)
        dostest.assert_same_screens(self, dos, host)
        expected = config_with(CHOSEN)
        for folder in (self.dos_folder, self.host_folder):
            self.assertEqual(self.read_config(folder), expected)
        # The line editor shows its cursor in the field: captures 3 to 6 are
        # the editor as opened and after each Right.
        for k in range(4):
            editor = dos.captures[3 + k]
            self.assertIn(" Modem dial command ", editor.row_text(10))
            self.assertEqual((editor.cursor_column, editor.cursor_row), (20 + k, 12))
        self.assertTrue(any(c.row_text(0).startswith("Viewing:  vsmodem.hlp") for c in dos.captures))

        # The next start opens the form on the chosen values.
        dos, host = self.run_both("ENTER ESC")
        self.assertEqual(dos.status, 1, dos.output)
        dostest.assert_same_screens(self, dos, host)
        form = dos.captures[1]
        shown = {4: "ATDP", 9: "120", 12: "19200", 13: "Use RTS/CTS", 15: "Wing mode", 17: "127.0.0.1:5000 [Ann]"}
        for row, text in shown.items():
            self.assertEqual(form.row_text(row)[36:36 + len(text)], text, f"row {row}")
        for folder in (self.dos_folder, self.host_folder):
            self.assertEqual(self.read_config(folder), expected)

    def test_escape_on_the_welcome_screen_writes_defaults_and_shows_the_exit_image(self):
        dos, host = self.run_both("ESC")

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

    def assert_same_exit_image(self, dos, host):
        for row in range(1, 24):
            self.assertEqual(dos.final.row_bytes(row), host.final.row_bytes(row), f"row {row}")
            self.assertEqual(dos.final.row_attrs(row), host.final.row_attrs(row), f"row {row}")

    @dostest.dosbox_only("disk of a size of its own")
    def test_a_full_disk_that_reports_the_writes_done_keeps_the_old_file(self):
        # DOSBox reports every write and the close as done although nothing
        # reached the full disk: only the file read back shows it.
        old = b"com_speed=2400\r\nmission=Wing mode\r\nphone_name_1=Home 1\r\nphone_number_1=555 0100\r\n"
        self.assertEqual(len(old), 81)
        self.write(self.dos_folder, "VSMODEM.CFG", old)
        # The host twin's save fails on a read-only file: the same exit screen.
        self.write(self.host_folder, "vsmodem.cfg", old)
        os.chmod(os.path.join(self.host_folder, "vsmodem.cfg"), 0o444)
        dos, host = dostest.run_both(self.dos_folder, "VSMODEM.COM", host_twin(), self.host_folder, "ESC",
                                     disk="64k", fill=True)
        os.chmod(os.path.join(self.host_folder, "vsmodem.cfg"), 0o644)

        self.assertEqual(dos.status, 1, dos.output)
        self.assertIsNotNone(self.read(self.dos_folder, "FILLER.BIN"), "the disk was not filled")
        self.assertEqual(self.read(self.dos_folder, "VSMODEM.CFG"), old)
        self.assertIsNone(self.read(self.dos_folder, "VSMODEM.NEW"))
        self.assertIsNone(self.read(self.dos_folder, "VSMODEM.TMP"))
        self.assertIn("could not be saved", dos.final.row_text(7))
        dostest.assert_same_screens(self, dos, host)
        self.assert_same_exit_image(dos, host)

    def test_a_save_cut_short_is_recovered_at_the_next_start(self):
        # Stopped after VSMODEM.CFG was removed: the complete new file is
        # all there is.
        complete = config_with({"com_speed": "2400", "phone_name_1": "Home", "phone_number_1": "555 0100"})
        for folder in (self.dos_folder, self.host_folder):
            self.write(folder, "VSMODEM.NEW", complete)
        dos, host = self.run_both("ESC")

        self.assertEqual(dos.status, 1, dos.output)
        for folder in (self.dos_folder, self.host_folder):
            self.assertEqual(self.read_config(folder), complete, folder)
            self.assertIsNone(self.read(folder, "VSMODEM.NEW"), folder)
        self.assertIn("are kept in VSMODEM.CFG", dos.final.row_text(7))
        dostest.assert_same_screens(self, dos, host)
        self.assert_same_exit_image(dos, host)

    def test_an_over_long_modem_text_is_shown_whole_and_its_last_character_deleted(self):
        # A modem text of 42 characters from the file, in the editor's field
        # of 40: Right 41 times puts the cursor on its last character, which
        # the field shows, and Del removes it.
        long_init = "ATS0=0 Q0 V1 &D2 &K3 X4 M1 L2 E1 &C1 S7=6X"
        self.assertEqual(len(long_init), 42)
        for folder in (self.dos_folder, self.host_folder):
            self.write(folder, "VSMODEM.CFG", config_with({"modem_init": long_init}))
        keys = "ENTER ENTER " + "RIGHT " * 41 + "DEL ENTER ESC"
        dos, host = self.run_both(keys)
        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(dos.keys_typed, dos.keys_total, dos.output)
        dostest.assert_same_screens(self, dos, host)
        opened, at_end, deleted = dos.captures[2], dos.captures[2 + 41], dos.captures[2 + 42]
        self.assertEqual(opened.row_text(12)[20:60], long_init[:40])
        self.assertEqual(opened.row_text(12)[60], "\u25ba", "an arrow: more text to the right")
        self.assertEqual(at_end.row_text(12)[20:60], long_init[2:])
        self.assertEqual((at_end.cursor_column, at_end.cursor_row), (59, 12))
        self.assertEqual(at_end.row_text(12)[19], "\u25c4", "an arrow: more text to the left")
        self.assertEqual(deleted.row_text(12)[20:60], long_init[1:41])
        self.assertEqual((deleted.cursor_column, deleted.cursor_row), (60, 12))
        for capture in (opened, at_end, deleted):  # the box's own colours beside the field, nothing outside
            attrs = capture.row_attrs(12)
            self.assertEqual(set(attrs[15:20]) | set(attrs[60:65]), {0x70})
            self.assertEqual((attrs[14], attrs[65]), (0x1F, 0x00))
        for folder in (self.dos_folder, self.host_folder):
            self.assertEqual(self.read_config(folder), config_with({"modem_init": long_init[:41]}))


if __name__ == "__main__":
    unittest.main()
