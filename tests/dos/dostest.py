"""Helpers for the end-to-end tests: run a DOS program in DOSBox through
dosrun, or a host twin on the simulated PC, with a key script, and read back
what the run left (status, captures, vectors, files).

The DOS build's output folder comes from DOSRUN_TOOLS; every run gets its
own temporary folder, so tests may run in parallel. DOSRUN_ENGINE chooses the
emulator of every run (dosrun --engine): dosbox (DOSBox 0.74, the default) or
dosbox-x (DOSBox-X, which has no serial port and no disk of a size of its
own: the tests that need them skip there, see dosbox_only).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True
from dataclasses import dataclass, field  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import screens  # noqa: E402

DOSRUN = os.path.join(HERE, "dosrun")
ENGINE = os.environ.get("DOSRUN_ENGINE") or "dosbox"
# How long a dosrun call may take at most, its retries of a crashed DOSBox-X
# included, before the test gives up on it (dosrun times its runs itself).
DOSRUN_SAFETY_SECONDS = 1800
RETRY_MARK = "dosbox-x crashed"  # how dosrun begins the line of a run it made again


def dosbox_only(what):
    """Skips a test on DOSBox-X, which cannot give it `what` (dosrun --engine)."""
    return unittest.skipIf(ENGINE == "dosbox-x", f"DOSBox-X under node has no {what}")


def env_path(name, what, folder=False):
    """The path that the environment variable `name` gives (CTest sets it),
    which must exist: a folder with folder=True. `what` says what it names."""
    path = os.environ.get(name)
    if not path or not (os.path.isdir if folder else os.path.exists)(path):
        raise RuntimeError(f"{name} must name {what}")
    return path


def dos_build():
    return env_path("DOSRUN_TOOLS", "the DOS build's output folder", folder=True)


@dataclass
class Run:
    output: str
    status: object = None            # int, or None when the program did not end
    peer_status: object = None       # with a peer: its exit status, or None
    keys_typed: int = 0
    keys_total: int = 0
    captures: list = field(default_factory=list)   # key waits, in order
    final: object = None             # screens.Capture after the end
    vectors_before: dict = field(default_factory=dict)  # with vectors=True: before the run ...
    vectors_after: dict = field(default_factory=dict)   # ... and after it, feeder gone
    vectors_start: dict = field(default_factory=dict)   # as the program found them
    vectors_exit: dict = field(default_factory=dict)    # as it left them, at its exit call


def _parse_output(text, run):
    m = re.search(r"^status (\d+)$", text, re.M)
    run.status = int(m.group(1)) if m else None
    m = re.search(r"^peer status (\d+)$", text, re.M)
    run.peer_status = int(m.group(1)) if m else None
    m = re.search(r"^keys (\d+) of (\d+)$", text, re.M)
    if m:
        run.keys_typed, run.keys_total = int(m.group(1)), int(m.group(2))


def _load_captures(folder, run):
    names = sorted(n for n in os.listdir(folder) if re.fullmatch(r"CAP\d{3}\.SCR", n, re.I))
    run.captures = [screens.load(os.path.join(folder, n)) for n in names]
    final = os.path.join(folder, "FINAL.SCR")
    run.final = screens.load(final) if os.path.exists(final) else None


def _vectors(path):
    """VECDUMP's file as {vector: "SSSS:OOOO", "free": "PPPP", "pic": "MM",
    "page": "N", ... and the other machine lines tools/dos/vecdump.cpp names}
    (the key feeder's has the vectors only)."""
    result = {}
    if os.path.exists(path):
        with open(path, encoding="latin-1") as f:
            lines = f.read().splitlines()
        for line in lines:
            key, _, value = line.partition(" ")
            # A vector's line starts with its number, two hex digits; the machine's lines with a name.
            numbered = len(key) == 2 and all(c in "0123456789ABCDEF" for c in key)
            result[int(key, 16) if numbered else key] = value
    return result


@dataclass
class Machine:
    """One DOSBox of run_machines: what dosrun gets for it."""
    folder: str
    program: str
    args: tuple = ()
    keys: str = ""
    vectors: bool = False
    timeout: float = None          # seconds; None: dosrun's limit from the key script's work
    machine: str = "svga_s3"
    serial: str = "disabled"       # DOSBox's serial1 line
    serial2: str = "disabled"      # DOSBox's serial2 line (COM2)
    peer: str = None               # a shell command for the line's other end (dosrun --peer)
    env: tuple = ()                # "NAME=value" set before the program runs
    delay: float = 0               # seconds before this machine starts
    conf: str = None               # a player's DOSBox configuration; it starts the program
    disk: str = None               # a size such as "64k": C: is a disk of its own (dosrun --disk)
    fill: bool = False             # with disk: full to the last byte (dosrun --fill)
    no_xms: bool = False           # the program finds no free XMS (dosrun --no-xms)
    cycles: int = 100000           # the emulated CPU's speed (dosrun --cycles): 3000 is a slow PC


def _dosrun_args(m, work, n):
    key_file = os.path.join(work, f"keys{n}.txt")
    with open(key_file, "w") as f:
        f.write(m.keys)
    keep = os.path.join(work, f"run{n}")
    args = ["--engine", ENGINE, "--tools", dos_build(), "--keys", key_file, "--keep", keep,
            "--machine", m.machine, "--delay", str(m.delay), "--cycles", str(m.cycles)]
    if m.timeout is not None:
        args += ["--timeout", str(m.timeout)]
    if m.serial != "disabled":
        args += ["--serial", m.serial]
    if m.serial2 != "disabled":
        args += ["--serial2", m.serial2]
    for assignment in m.env:
        args += ["--env", assignment]
    if m.peer:
        args += ["--peer", m.peer]
    if m.vectors:
        args.append("--vectors")
    if m.conf:
        args += ["--conf", m.conf]
    if m.disk:
        args += ["--disk", m.disk] + (["--fill"] if m.fill else [])
    if m.no_xms:
        args.append("--no-xms")
    return args + [m.folder] + ([m.program] if m.program else []) + list(m.args), keep


def _collect(output, keep):
    run = Run(output=output)
    _parse_output(output, run)
    _load_captures(os.path.join(keep, "d"), run)
    run.vectors_before = _vectors(os.path.join(keep, "d", "VECPRE.TXT"))
    run.vectors_after = _vectors(os.path.join(keep, "d", "VECPOST.TXT"))
    run.vectors_start = _vectors(os.path.join(keep, "d", "VECSTART.TXT"))
    run.vectors_exit = _vectors(os.path.join(keep, "d", "VECEXIT.TXT"))
    return run


def run_machines(*machines):
    """Run several DOSBox machines at once in one loopback-only namespace
    (their modems can call each other on 127.0.0.1); a Run for each."""
    work = tempfile.mkdtemp(prefix="dostest-")
    try:
        command, keeps = [sys.executable, DOSRUN], []
        for n, m in enumerate(machines):
            args, keep = _dosrun_args(m, work, n)
            command += (["--and"] if n else []) + args
            keeps.append(keep)
        # Only a safety net: dosrun ends every run at its own limit.
        p = subprocess.run(command, capture_output=True, text=True, timeout=DOSRUN_SAFETY_SECONDS)
        # A run made again after DOSBox-X crashed is a fault too, though the
        # test may pass: it is shown in the test's output (the soak counts them).
        for line in p.stdout.splitlines():
            if line.startswith(RETRY_MARK):
                print(f"dostest: {line}", file=sys.stderr, flush=True)
        if len(machines) == 1:
            return [_collect(p.stdout + p.stderr, keeps[0])]
        parts = re.split(r"^run \d+\n", p.stdout, flags=re.M)[1:]
        parts += [""] * (len(machines) - len(parts))
        return [_collect(part + p.stderr, keep) for part, keep in zip(parts, keeps)]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_dos(folder, program, *args, keys="", vectors=False, timeout=None, machine="svga_s3",
            serial=None, peer=None, conf=None, disk=None, fill=False):
    """Run PROGRAM in FOLDER (mounted as C:) in DOSBox with the key script text `keys`;
    `serial` is DOSBox's serial1= line, `peer` a command for the line's other end
    (dosrun --serial, --peer). With `conf` (PROGRAM None), the player's DOSBox
    configuration starts the program (dosrun --conf). With `disk` (a size such as
    "64k") C: is a disk of that size holding FOLDER's files, with `fill` full to the
    last byte, and FOLDER receives what it holds at the end (dosrun --disk, --fill)."""
    return run_machines(Machine(folder, program, args, keys, vectors, timeout, machine,
                                serial=serial or "disabled", peer=peer, conf=conf, disk=disk,
                                fill=fill))[0]


def run_host(executable, folder, keys="", timeout=60, args=()):
    """Run a host twin (vsmodem_script and the like) in FOLDER with the key script text `keys`
    and the program's own arguments `args`."""
    work = tempfile.mkdtemp(prefix="hosttest-")
    try:
        key_file = os.path.join(work, "keys.txt")
        with open(key_file, "w") as f:
            f.write(keys)
        out = os.path.join(work, "out")
        os.makedirs(out)
        p = subprocess.run([executable, "--keys", key_file, "--out", out] + list(args), cwd=folder,
                           capture_output=True, text=True, timeout=timeout)
        run = Run(output=p.stdout + p.stderr)
        _parse_output(p.stdout, run)
        _load_captures(out, run)
        return run
    finally:
        shutil.rmtree(work, ignore_errors=True)


def folder_with(*files):
    """A new temporary folder holding copies of `files`; the caller removes it."""
    folder = tempfile.mkdtemp(prefix="dosdir-")
    for f in files:
        shutil.copy(f, folder)
    return folder


def find_file(folder, name):
    """The path of `name` in folder, letter case ignored (DOSBox makes names upper case), or None."""
    for n in os.listdir(folder):
        if n.lower() == name.lower():
            return os.path.join(folder, n)
    return None


def read_pairs(folder, name):
    """A file of "KEY VALUE" lines that a DOS program wrote in folder (`name`
    in any letter case) as {key: value}, or None when it is not there."""
    path = find_file(folder, name)
    if path is None:
        return None
    with open(path, encoding="latin-1") as f:
        return dict(line.partition(" ")[::2] for line in f.read().splitlines() if line.strip())


def run_both(dos_folder, program, twin, host_folder, keys="", args=(), conf=None, **dos_options):
    """PROGRAM in DOSBox in dos_folder and its host twin in host_folder, side by side, with the
    same keys and arguments, and run_dos's own options; (dos run, host run). With `conf`,
    DOSBox starts the program through that player's configuration (see run_dos)."""
    with ThreadPoolExecutor(2) as pool:
        dos_job = pool.submit(run_dos, dos_folder, None if conf else program, *args, keys=keys, conf=conf,
                              **dos_options)
        host_job = pool.submit(run_host, twin, host_folder, keys=keys, args=args)
        return dos_job.result(), host_job.result()


def assert_same_screens(test, dos, host):
    """Every capture of the DOSBox run equals the host twin's: characters, colours, cursor."""
    test.assertEqual(len(dos.captures), len(host.captures), dos.output + host.output)
    for k, (d, h) in enumerate(zip(dos.captures, host.captures)):
        for row in range(d.rows):
            test.assertEqual(d.row_bytes(row), h.row_bytes(row), f"capture {k} row {row}")
            test.assertEqual(d.row_attrs(row), h.row_attrs(row), f"capture {k} row {row} colours")
        test.assertEqual((d.cursor_column, d.cursor_row), (h.cursor_column, h.cursor_row), f"capture {k}")
