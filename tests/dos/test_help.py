"""The help viewer in DOSBox through HLPTEST.COM, compared with its host twin
(hlptest_script) for the same keys, and the free DOS memory before and after
the viewer on each way out."""
import os
import shutil
import unittest

import dostest

SHIPPED = "VSMODEM.HLP"


def host_twin():
    return dostest.env_path("HLPTEST_SCRIPT", "the hlptest_script program")


def report(folder):
    """HLPTEST.TXT as {key: int}."""
    return {k: int(v) for k, v in (dostest.read_pairs(folder, "HLPTEST.TXT") or {}).items()}


def numbered_document(lines, width):
    """A topic, then `lines` text lines of `width` characters each, numbered."""
    text = b"\x0eNumbered lines\r\n"
    for k in range(lines):
        text += (b"%05d " % k).ljust(width, b"x") + b"\r\n"
    return text


def long_title(t):
    """Title of topic t of long_titles_document: 510 bytes, different for every topic
    (tests/support/help_documents.h builds the same for the host tests)."""
    head = b"Topic %02d " % t
    return head + bytes(ord("a") + (i + t) % 26 for i in range(len(head), 510))


def long_titles_document():
    """64 topics, each title as long as a marker line allows, each with one text line."""
    return b"".join(b"\x0e" + long_title(t) + b"\r\ntext of topic %d\r\n" % t for t in range(64))


class HelpTest(unittest.TestCase):
    def setUp(self):
        build = dostest.dos_build()
        self.dos_folder = dostest.folder_with(os.path.join(build, "HLPTEST.COM"), os.path.join(build, SHIPPED))
        self.host_folder = dostest.folder_with(os.path.join(build, SHIPPED))

    def tearDown(self):
        shutil.rmtree(self.dos_folder, ignore_errors=True)
        shutil.rmtree(self.host_folder, ignore_errors=True)

    def write_both(self, name, data):
        for folder in (self.dos_folder, self.host_folder):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

    def run_both(self, keys, *args):
        return dostest.run_both(self.dos_folder, "HLPTEST.COM", host_twin(), self.host_folder, keys, args)

    def assert_same_screens(self, dos, host):
        dostest.assert_same_screens(self, dos, host)

    def assert_memory_given_back(self):
        r = report(self.dos_folder)
        self.assertIn("free_before", r, "HLPTEST.TXT written")
        self.assertEqual(r["free_before"], r["free_after"], r)
        return r

    def test_shipped_document_pages_alike_in_dosbox_and_on_the_host(self):
        keys = ("ESC PGDN PGDN DOWN UP F2 END ENTER PGUP F1 SPACE HOME UP \"x\" "
                "ENTER DOWN DOWN DOWN ENTER END DOWN ESC")
        dos, host = self.run_both(keys)
        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(host.status, 1, host.output)
        self.assertEqual(dos.keys_typed, dos.keys_total)
        self.assert_same_screens(dos, host)
        self.assertIn("SELECT TOPIC", dos.captures[0].row_text(4))
        self.assertIn("Getting started", dos.captures[0].row_text(6))
        self.assertTrue(dos.captures[1].row_text(24).startswith("Line:  0 "))
        self.assertTrue(dos.captures[2].row_text(24).startswith("Line:  22 "))
        self.assertIn("HOW TO NAVIGATE", dos.captures[10].row_text(3))
        self.assert_memory_given_back()

    def test_failures_show_their_box_and_give_all_memory_back(self):
        # The last document does not fit in memory: it fails part-way.
        self.write_both("HUGE.HLP", numbered_document(8000, 100))
        cases = [("missing file", ["MISSING.HLP"], "Failed opening file:  MISSING.HLP"),
                 ("no name", ["/N"], "No document specified"),
                 ("out of memory", ["HUGE.HLP"], "Out of memory")]
        for what, args, text in cases:
            with self.subTest(what):
                if what == "out of memory":  # the host twin has memory enough for the whole file
                    dos = dostest.run_dos(self.dos_folder, "HLPTEST.COM", *args, keys="ESC ENTER")
                else:
                    dos, host = self.run_both("ESC ENTER", *args)
                    self.assertEqual(host.status, 0, host.output)
                    self.assert_same_screens(dos, host)
                self.assertEqual(dos.status, 0, dos.output)
                self.assertEqual(len(dos.captures), 2, dos.output)
                self.assertIn(text, dos.captures[0].row_text(12))
                self.assert_memory_given_back()

    def test_sixty_four_titles_of_510_bytes_open_in_the_selector(self):
        self.write_both("LONG.HLP", long_titles_document())
        dos, host = self.run_both("END ENTER ESC", "LONG.HLP")
        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(host.status, 1, host.output)
        self.assert_same_screens(dos, host)
        first, after_end, page = dos.captures[0], dos.captures[1], dos.captures[2]
        # Each bar shows its title from column 10 to the screen's edge, the
        # right marker over it on the selected row, as with short titles.
        for i in range(13):
            for capture, t, marked in ((first, i, i == 0), (after_end, 51 + i, i == 12)):
                row = bytearray(b" " * 8 + (b"\x10" if marked else b" ") + b" " + long_title(t)[:70])
                if marked:
                    row[71] = 0x11
                self.assertEqual(capture.row_bytes(6 + i), bytes(row), f"topic {t}")
        self.assertTrue(page.row_text(24).startswith("Line:  126 "), page.row_text(24))
        self.assert_memory_given_back()

    def test_document_beyond_64_kb_loads_whole(self):
        # 2,000 lines of 78 characters: 158 KB of text.
        self.write_both("BIG.HLP", numbered_document(2000, 78))
        dos, host = self.run_both("ENTER END ESC", "BIG.HLP")
        self.assertEqual(dos.status, 1, dos.output)
        self.assert_same_screens(dos, host)
        self.assertTrue(dos.captures[2].row_text(1).startswith("01999 xxx"), dos.captures[2].row_text(1))
        self.assertTrue(dos.captures[2].row_text(24).startswith("Line:  1999 "))
        self.assert_memory_given_back()

    def test_capacity_of_the_far_heap(self):
        # As many 80-byte lines as memory takes (the table would take 8,192):
        # HLPTEST /L reports how much was stored before memory ran out.
        self.write_both("HUGE.HLP", numbered_document(8000, 79))
        dos = dostest.run_dos(self.dos_folder, "HLPTEST.COM", "/L", "HUGE.HLP", keys="ENTER")
        r = self.assert_memory_given_back()
        print(f"\nfar heap capacity: {r['lines']} lines, {r['bytes']} bytes of text; "
              f"free DOS memory {r['free_before'] * 16} bytes before, {r['free_loaded'] * 16} bytes at the end")
        self.assertEqual(dos.status, 0, dos.output)
        self.assertGreater(r["bytes"], 400 * 1024, r)


if __name__ == "__main__":
    unittest.main()
