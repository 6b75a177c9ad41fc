"""What mk/dist.py lets into the players' package (the archive make dist
wrote is tested by tests/dos/test_install.py)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.dont_write_bytecode = True
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.path.join(ROOT, "mk", "dist.py")


class DistTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="dist-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def dist(self, *args):
        return subprocess.run([sys.executable, DIST] + list(args), capture_output=True, text=True)

    def test_texts_that_dos_would_show_wrongly_are_refused(self):
        good = b"A line\r\n\r\n" + b"x" * 79 + b"\r\n"
        cases = [
            ("README.TXT", good, None),
            ("README.TXT", b"A line\nanother\r\n", "an LF without CR"),
            ("README.TXT", b"A line\r\nno line end", "the last line has no CR LF"),
            ("README.TXT", b"a\rb\r\n", "a CR without LF"),
            ("README.TXT", b"x" * 80 + b"\r\n", "80 characters, more than 79"),
            ("DOSBOX.CFG", b"key\t= 1\r\n", "a tab"),
            ("DOSBOX.CFG", b"end\x1a\r\n", "control character 1Ah"),
            ("FILE_ID.DIZ", b"".join(b"line %d\r\n" % n for n in range(10)), None),
            ("FILE_ID.DIZ", b"".join(b"line %d\r\n" % n for n in range(11)), "11 lines, more than 10"),
            ("FILE_ID.DIZ", b"x" * 46 + b"\r\n", "46 characters, more than 45"),
            ("readme.txt", good, "not a DOS 8.3 name in capitals"),
            ("LONGNAME1.TXT", good, "not a DOS 8.3 name in capitals"),
        ]
        for name, data, fault in cases:
            with self.subTest(name=name, data=data[:20]):
                path = self.write(name, data)
                out = os.path.join(self.folder, "OUT.ZIP")
                p = self.dist(out, path)
                if fault is None:
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertTrue(os.path.exists(out))
                else:
                    self.assertEqual(p.returncode, 1)
                    self.assertIn(fault, p.stderr)
                    self.assertFalse(os.path.exists(out), "a refused package was written")
                os.remove(path)
                if os.path.exists(out):
                    os.remove(out)

    def test_the_version_dates_the_members(self):
        path = self.write("README.TXT", b"A line\r\n")
        out = os.path.join(self.folder, "OUT.ZIP")
        for version, time, status in (("1.05", (1, 5), 0), ("12.34", (12, 34), 0), (None, (0, 0), 0),
                                      ("1.5", None, 2), ("v1.05", None, 2)):
            with self.subTest(version=version):
                p = self.dist(*(["--version", version] if version else []), out, path)
                self.assertEqual(p.returncode, status, p.stderr)
                if time:
                    with zipfile.ZipFile(out) as archive:
                        self.assertEqual(archive.infolist()[0].date_time, (2026, 12, 1) + time + (0,))
                    os.remove(out)
                else:
                    self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
