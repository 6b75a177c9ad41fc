"""Seconds from the second side's choice of the direct link to both games
started, and how far apart the two games started.

Host: two host twins in real time on the host's TCP null-modem; the first
waits in the meeting, the second starts 2 s later with its keys typed at
once (its choice follows its start by a few milliseconds, counted in the
figure); each game's start is stamped with the host's monotonic clock
(VSMODEM_GAME_STAMP). DOSBox 0.74: two machines on the null-modem wire, the
second choosing 3 s after the first; the stand-in logs the BIOS tick count
as it starts (DOSBox sets both machines' counts from the host's clock at
boot, so the two agree to a tick or so). Prints markdown rows."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
os.environ.setdefault("DOSRUN_TOOLS", os.path.join(HERE, "..", "build", "dos"))
import calls  # noqa: E402
import dostest  # noqa: E402
from dostest import Machine  # noqa: E402

TICKS_PER_SECOND = 18.2065
ROUNDS = 3
SCRIPT = os.path.join(HERE, "..", "build", "host", "vsmodem_script")
KEYS = "ENTER F10 DOWN DOWN DOWN ENTER ENTER ESC\n"
LIMIT = 2.0  # seconds between the two games' starts, at most


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def host_round():
    """(seconds from B's start to both games, seconds between the games) or None."""
    work = tempfile.mkdtemp(prefix="bench-direct-")
    try:
        port, procs, stamps = free_port(), [], []
        for n, line in enumerate((("--null-listen", str(port)), ("--null-call", str(port)))):
            folder = os.path.join(work, "ab"[n])
            os.makedirs(os.path.join(folder, "out"))
            with open(os.path.join(folder, "vsmodem.cfg"), "w", newline="") as f:
                f.write(calls.config_text())
            with open(os.path.join(folder, "vsiege.com"), "w") as f:
                f.write("stand-in")
            with open(os.path.join(folder, "VSIEGE.INI"), "w", newline="") as f:
                f.write(calls.plan_text(send="AB"[n], expect="BA"[n]))
            with open(os.path.join(folder, "keys"), "w") as f:
                f.write(KEYS)
            stamp = os.path.join(work, f"stamp{n}")
            stamps.append(stamp)
            env = dict(os.environ, VSMODEM_GAME_STAMP=stamp)
            if n == 1:
                time.sleep(2)
                started = time.monotonic()
            procs.append(subprocess.Popen([SCRIPT, "--keys", "keys", "--out", "out", "--real-time", "--com", "2",
                                           "--null-com", "1"] + list(line), cwd=folder, env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for p in procs:
            p.wait(timeout=90)
        games = []
        for stamp in stamps:
            with open(stamp) as f:
                games.append(float(f.read().split()[0]))
        return max(games) - started, abs(games[0] - games[1])
    except (OSError, ValueError, IndexError, subprocess.TimeoutExpired):
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def dosbox_spread():
    """Seconds between the two DOSBox games' starts, or None."""
    keys = calls.WELCOME + calls.START_SESSION + "DOWN DOWN DOWN ENTER\nENTER\n" + calls.LEAVE
    late = calls.WELCOME + calls.START_SESSION + "DOWN DOWN DOWN WAIT 55 ENTER\nENTER\n" + calls.LEAVE
    a = calls.session_folder(plan=calls.plan_text(send="A", expect="B"))
    b = calls.session_folder(plan=calls.plan_text(send="B", expect="A"))
    try:
        dostest.run_machines(
            Machine(a, "VSMODEM.COM", keys=keys, serial="nullmodem port:7201", timeout=60),
            Machine(b, "VSMODEM.COM", keys=late, serial="nullmodem server:127.0.0.1 port:7201", timeout=60,
                    delay=2))
        logs = calls.game_log(a), calls.game_log(b)
        if None in logs:
            return None
        return abs(int(logs[0]["started"]) - int(logs[1]["started"])) / TICKS_PER_SECOND
    finally:
        shutil.rmtree(a, ignore_errors=True)
        shutil.rmtree(b, ignore_errors=True)


def main():
    rounds = [r for r in (host_round() for _ in range(ROUNDS)) if r]
    if rounds:
        worst = max(r[0] for r in rounds)
        spread = max(r[1] for r in rounds)
        print(f"| Seconds from the second side's choice of the direct link to both games started (host twins, "
              f"worst of {len(rounds)}) | {worst:.2f} s (the 2 s pause before the game included) | "
              f"both within {LIMIT:.0f} s of each other |")
        verdict = "met" if spread <= LIMIT else "missed"
        print(f"| Seconds between the two games' starts (host twins) | {spread:.3f} s ({verdict}) | at most {LIMIT:.0f} s |")
    else:
        print(f"| Seconds from the second side's choice of the direct link to both games started | not measured: "
              f"no run of {SCRIPT} linked | both within {LIMIT:.0f} s |")
    spread = dosbox_spread() if shutil.which("dosbox") else None
    if spread is None:
        print(f"| Seconds between the two games' starts (DOSBox 0.74 on the null-modem wire) | not measured | "
              f"at most {LIMIT:.0f} s |")
    else:
        verdict = "met" if spread <= LIMIT else "missed"
        print(f"| Seconds between the two games' starts (DOSBox 0.74 on the null-modem wire, BIOS ticks) | "
              f"{spread:.2f} s ({verdict}) | at most {LIMIT:.0f} s |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
