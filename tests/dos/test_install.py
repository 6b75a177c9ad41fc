"""The players' package that make dist wrote: its members, read back by
Info-ZIP's unzip, and the same bytes from the same files; then installed as
a player installs it: unpacked into an empty folder beside the stand-in
game, DOSBox started there with the package's own DOSBOX.CFG, VSMODEM used
and left, SVGAPROB's report kept in a file. The launcher's screens are
compared with its host twin's."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import calls
import dostest
from dostest import Machine
from test_vsmodem import DEFAULT_CONFIG, host_twin

PACKAGE = ["VSMODEM.COM", "VSMODEM.HLP", "SVGAPROB.COM", "README.TXT", "FILE_ID.DIZ", "DOSBOX.CFG"]
GAME = "VSIEGE.COM"
MK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "mk")
DIST = os.path.join(MK, "dist.py")

# Past the welcome screen, the help and back, the COM speed from 9600 to
# 19200 through its list, and out with ESC.
KEYS = """
ENTER                           # welcome screen
F1 ESC ESC                      # help: its topic list, its text, back
DOWN DOWN DOWN DOWN DOWN DOWN DOWN   # to COM speed
ENTER DOWN ENTER                # 9600 -> 19200
ESC                             # leave VSMODEM
"""
CHANGED_CONFIG = [("com_speed=19200" if line == "com_speed=9600" else line) for line in DEFAULT_CONFIG]
SVGAPROBE_KEYS = "ENTER " * 80  # more than the pauses of the report and the graphics
LISTEN_PORT = 5000  # the listen port of the package's DOSBOX.CFG


def dist_zip():
    return dostest.env_path("DIST_ZIP", "the package that make dist built")


def version():
    """The launcher's version, as make dist names and dates the package."""
    return subprocess.run(["sh", os.path.join(MK, "version.sh")], capture_output=True, text=True,
                          check=True).stdout.strip()


def unpack(folder):
    subprocess.run(["unzip", "-q", dist_zip(), "-d", folder], check=True)


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="package-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_package_holds_the_six_files_flat_and_intact(self):
        listing = subprocess.run(["unzip", "-Z1", dist_zip()], capture_output=True, text=True, check=True)
        self.assertEqual(listing.stdout.split(), PACKAGE)
        check = subprocess.run(["unzip", "-tq", dist_zip()], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        # Named and dated after the version: VSMOD105.ZIP, every member at 01:05.
        major, minor = version().split(".")
        self.assertEqual(os.path.basename(dist_zip()), f"VSMOD{major}{minor}.ZIP")
        with zipfile.ZipFile(dist_zip()) as archive:
            self.assertEqual({info.date_time[3:5] for info in archive.infolist()}, {(int(major), int(minor))})

    def test_same_contents_give_the_same_bytes_whatever_the_files_dates(self):
        unpack(self.folder)
        paths = [os.path.join(self.folder, n) for n in PACKAGE]
        for k, path in enumerate(paths):  # other dates than the package's
            os.utime(path, (1_000_000_000 + k, 1_000_000_000 + k))
        again = os.path.join(self.folder, "AGAIN.ZIP")
        p = subprocess.run([sys.executable, DIST, "--version", version(), again] + paths, capture_output=True,
                           text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(dist_zip(), "rb") as a, open(again, "rb") as b:
            self.assertEqual(a.read(), b.read())


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="install-")
        unpack(self.folder)
        self.expected_files = set(PACKAGE)
        game = os.path.join(dostest.dos_build(), GAME)
        if os.path.exists(game):
            shutil.copy(game, self.folder)
            self.expected_files.add(GAME)
        self.host_folder = tempfile.mkdtemp(prefix="install-host-")
        unpack(self.host_folder)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.host_folder, ignore_errors=True)

    def files(self):
        return set(os.listdir(self.folder))

    def test_unpacked_package_holds_only_its_files(self):
        self.assertEqual(self.files(), self.expected_files)

    def test_vsmodem_from_the_package_with_its_dosbox_cfg(self):
        dos, host = dostest.run_both(self.folder, "VSMODEM", host_twin(), self.host_folder, keys=KEYS,
                                     conf=os.path.join(self.folder, "DOSBOX.CFG"))
        self.assertEqual(dos.status, 1, dos.output)
        self.assertEqual(host.status, 1, host.output)
        self.assertEqual(dos.keys_typed, dos.keys_total, dos.output)
        dostest.assert_same_screens(self, dos, host)
        # F1 on the form opened the help file of the package: its topic
        # list, then its first topic.
        for k, text in ((2, "SELECT TOPIC"), (3, "GETTING STARTED")):
            screen = dos.captures[k]
            self.assertTrue(any(text in screen.row_text(r) for r in range(screen.rows)), f"capture {k}: {text}")

        expected = "".join(line + "\r\n" for line in CHANGED_CONFIG).encode()
        for folder in (self.folder, self.host_folder):
            path = dostest.find_file(folder, "vsmodem.cfg")
            self.assertIsNotNone(path, folder)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), expected)
        # The launcher writes its configuration and nothing else.
        self.assertEqual(self.files(), self.expected_files | {"VSMODEM.CFG"})

    @dostest.dosbox_only("serial port for a call")
    def test_a_call_to_the_package_as_its_readme_describes_internet_play(self):
        # The fresh install waits for a call with its defaults, in DOSBox
        # started with the package's DOSBOX.CFG; another machine dials
        # 127.0.0.1 and the configuration's listen port.
        with open(os.path.join(self.folder, "VSIEGE.INI"), "w", newline="") as f:
            f.write(calls.plan_text(send="FROM THE INSTALL", expect="FROM THE CALLER"))
        caller = calls.session_folder(settings={"phone_number": f"127.0.0.1:{LISTEN_PORT}"},
                                      plan=calls.plan_text(send="FROM THE CALLER", expect="FROM THE INSTALL"))
        try:
            answer_keys = calls.WELCOME + calls.START_SESSION + calls.AUTO_ANSWER + "ENTER\n" + calls.LEAVE
            call_keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + "ENTER\n" + calls.LEAVE
            installed, other = dostest.run_machines(
                Machine(self.folder, None, keys=answer_keys, timeout=90,
                        conf=os.path.join(self.folder, "DOSBOX.CFG")),
                Machine(caller, "VSMODEM.COM", keys=call_keys, serial=f"modem listenport:{LISTEN_PORT + 1}",
                        timeout=90, delay=2))
            ours, theirs = calls.game_log(self.folder), calls.game_log(caller)
        finally:
            shutil.rmtree(caller, ignore_errors=True)
        self.assertIsNotNone(ours, installed.output)
        self.assertIsNotNone(theirs, other.output)
        self.assertEqual(ours["received"], "FROM THE CALLER")
        self.assertEqual(theirs["received"], "FROM THE INSTALL")
        for run in (installed, other):
            self.assertEqual(run.status, 1, run.output)
            self.assertEqual(run.keys_typed, run.keys_total, run.output)

    # The svgaprobe_dosboxx tests read the report on DOSBox-X through its printer port instead.
    @dostest.dosbox_only("safe redirection of a program's output to a file (its WebAssembly build at times "
                         "crashes at the exit of such a program, see tests/dos/README.md)")
    def test_svgaprobe_report_into_a_file(self):
        run = dostest.run_dos(self.folder, "SVGAPROB", ">", "REPORT.TXT", keys=SVGAPROBE_KEYS, timeout=120)
        self.assertEqual(run.status, 0, run.output)
        path = dostest.find_file(self.folder, "REPORT.TXT")
        self.assertIsNotNone(path)
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        self.assertEqual(lines[0], "Function 00h - Return Super VGA information:")
        self.assertIn("VBE Version:  2.0", lines)
        self.assertEqual(lines[-1], "Back in text mode")
        self.assertEqual(self.files(), self.expected_files | {"REPORT.TXT"})


if __name__ == "__main__":
    unittest.main()
