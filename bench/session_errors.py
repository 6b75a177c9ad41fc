"""Seconds from choosing the session to the error box in DOSBox 0.74, for
three failed calls: DOSBox's own modem dialling a loopback port where nobody
listens (NO CARRIER; the 3 s of pauses after the initialisation and the
dial command are in it), COM2 with no serial port, a UART with nothing
attached (serial1=dummy: the box comes at the end of the 2 s pause after
the initialisation), and COM1 set as IRQ 4 on a machine whose COM1 raises
IRQ 5 (DOSBox's irq:5), with DOSBox's modem answering (the 2 s pause after
the initialisation command is in it). And the seconds from the game's end
to DTR down at the far side, the scripted modem on the null-modem wire.

A timed ESC is typed n ticks after the Enter that chooses the session; the
box came first when its capture shows no key of the script typed after
that Enter. The smallest such n, found over machines run side by side,
bounds the time: between n - 1 and n ticks. Prints markdown rows."""
import json
import os
import shutil
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
os.environ.setdefault("DOSRUN_TOOLS", os.path.join(HERE, "..", "build", "dos"))
import calls  # noqa: E402
import dostest  # noqa: E402
from dostest import Machine  # noqa: E402

TICKS_PER_SECOND = 18.2065
KEYS_BEFORE_ESC = 3  # welcome, F10, the session's Enter
NOBODY_PORT = 7999   # nobody listens there in the namespace
PEER = os.path.join(HERE, "..", "tests", "dos", "nullmodem_peer.py")
HANG_UP_RUNS = 3


def box_first(ticks_list, settings, text, serial_of):
    """{n: whether the box was up before the ESC typed n ticks after the choice}."""
    folders, machines = [], []
    for k, n in enumerate(ticks_list):
        folder = calls.session_folder(settings=settings)
        folders.append(folder)
        keys = calls.WELCOME + calls.START_SESSION + calls.DIAL + f"WAIT {n} ESC\n" + calls.LEAVE
        machines.append(Machine(folder, "VSMODEM.COM", keys=keys, serial=serial_of(k), timeout=40))
    try:
        runs = dostest.run_machines(*machines)
    finally:
        for f in folders:
            shutil.rmtree(f, ignore_errors=True)
    result = {}
    for n, run in zip(ticks_list, runs):
        boxes = [c for c in run.captures if text in c.row_text(c.rows // 2)]
        result[n] = bool(boxes) and boxes[0].keys_typed == KEYS_BEFORE_ESC
    return result


def first_box_tick(low, high, step, settings, text, serial_of):
    """The smallest n in low..high with the box first (None when none), in a
    coarse sweep and then a fine one below its first hit."""
    coarse = box_first(list(range(low, high + 1, step)), settings, text, serial_of)
    hits = [n for n in sorted(coarse) if coarse[n]]
    if not hits:
        return None
    top = hits[0]
    fine_range = [n for n in range(max(low, top - step + 1), top)]
    fine = box_first(fine_range, settings, text, serial_of) if fine_range else {}
    return min([n for n in fine if fine[n]] + [top])


def row(what, n, limit):
    if n is None:
        return f"| {what} | not measured: no box in the sweep | at most {limit} s |"
    seconds = n / TICKS_PER_SECOND
    verdict = "met" if seconds <= limit else "missed"
    return (f"| {what} | {(n - 1) / TICKS_PER_SECOND:.2f} to {seconds:.2f} s ({verdict}; {n - 1} to {n} ticks) "
            f"| at most {limit} s |")


def game_end_to_dtr_down():
    """Seconds from the stand-in game's last byte to DTR down at the far
    side, for each of HANG_UP_RUNS machines side by side. The game sends
    its line at once and 9 ticks later and ends at its limit, 10 ticks in:
    its last byte comes within a tick of its end."""
    folders, machines, results = [], [], []
    for k in range(HANG_UP_RUNS):
        folder = calls.session_folder(settings={"phone_number": "5551234"},
                                      plan=calls.plan_text(send="END", expect="NEVER", limit=9))
        folders.append(folder)
        results.append(os.path.join(folder, "peer.json"))
        machines.append(Machine(folder, "VSMODEM.COM", keys=calls.DIAL_PLAY_AND_LEAVE, timeout=60,
                                serial=f"nullmodem server:127.0.0.1 port:{5200 + k}",
                                peer=f"{sys.executable} {PEER} modem {results[-1]} --port {5200 + k}"))
    seconds = []
    try:
        dostest.run_machines(*machines)
        for result in results:
            with open(result) as f:
                peer = json.load(f)
            if peer["last_data"] is None:
                continue
            drops = [at for byte, at in peer["status"]
                     if at is not None and at > peer["last_data"] and not byte & 2]
            if drops:
                seconds.append(drops[0] - peer["last_data"])
    except (OSError, ValueError):
        pass
    finally:
        for f in folders:
            shutil.rmtree(f, ignore_errors=True)
    return seconds


def main():
    no_carrier = first_box_tick(
        50, 90, 8, {"phone_number": f"127.0.0.1:{NOBODY_PORT}"}, "Modem said NO CARRIER",
        lambda k: f"modem listenport:{7100 + k}")
    print(row("Seconds from choosing the dial to the NO CARRIER box (DOSBox's modem, nobody listening; "
              "3 s of pauses in it)", no_carrier, 4))
    no_port = first_box_tick(
        1, 9, 4, {"com_channel": "COM2  port 2F8  IRQ 3", "phone_number": "5551234"}, "no serial port at 2F8h", lambda k: "disabled")
    print(row("Seconds from choosing the session to the box for COM2 with no serial port", no_port, 0.5))
    silent = first_box_tick(
        30, 58, 4, {"phone_number": "5551234"}, "The modem did not answer", lambda k: "dummy")
    print(row("Seconds from choosing the session to the box for a UART with nothing attached "
              "(serial1=dummy)", silent, 3))
    wrong_irq = first_box_tick(
        34, 90, 8, {"com_channel": "COM1  port 3F8  IRQ 4", "phone_number": "5551234"},
        "No interrupt came from the serial port", lambda k: f"modem listenport:{7200 + k} irq:5")
    print(row("Seconds from choosing the session to the wrong-IRQ box (COM1 raising IRQ 5, set as IRQ 4; "
              "the 2 s pause after the initialisation command in it)", wrong_irq, 5))
    seconds = game_end_to_dtr_down()
    what = "Seconds from the game's end (its last byte) to DTR down at the far side (DOSBox, null-modem wire)"
    if len(seconds) < HANG_UP_RUNS:
        print(f"| {what} | not measured: {HANG_UP_RUNS - len(seconds)} of {HANG_UP_RUNS} runs saw no drop | at most 2 s |")
    else:
        verdict = "met" if max(seconds) <= 2 else "missed"
        print(f"| {what} | {min(seconds):.2f} to {max(seconds):.2f} s ({verdict}; {HANG_UP_RUNS} runs) | at most 2 s |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
