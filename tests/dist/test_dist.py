"""The players' package: what mk/dist.py lets into it, and the archive that
make dist wrote, read back by Info-ZIP's unzip."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.path.join(ROOT, "mk", "dist.py")
CONTENTS = ["VSMODEM.COM", "VSMODEM.HLP", "SVGAPROB.COM", "README.TXT", "FILE_ID.DIZ", "DOSBOX.CFG"]


def dist_zip():
    path = os.environ.get("DIST_ZIP")
    if not path or not os.path.exists(path):
        raise RuntimeError("DIST_ZIP must name the package that make dist built")
    return path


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

    def test_package_holds_the_six_files_flat_and_intact(self):
        listing = subprocess.run(["unzip", "-Z1", dist_zip()], capture_output=True, text=True, check=True)
        self.assertEqual(listing.stdout.split(), CONTENTS)
        check = subprocess.run(["unzip", "-tq", dist_zip()], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_same_contents_give_the_same_bytes_whatever_the_files_dates(self):
        subprocess.run(["unzip", "-q", dist_zip(), "-d", self.folder], check=True)
        paths = [os.path.join(self.folder, n) for n in CONTENTS]
        for k, path in enumerate(paths):  # other dates than the package's
            os.utime(path, (1_000_000_000 + k, 1_000_000_000 + k))
        again = os.path.join(self.folder, "AGAIN.ZIP")
        p = self.dist(again, *paths)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(dist_zip(), "rb") as a, open(again, "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
