#!/bin/sh
# The launcher's resident size while the game runs: the paragraphs of every
# DOS memory block VSMODEM.COM holds (its program block, its environment and
# any heap block still taken, each with its 16-byte header) at the moment
# the game is running, with XMS (the image swapped out) and without; the
# largest free block the game gets; and how deep the stacks that stay in
# memory were used.
#
# One DOSBox machine with an emulated modem starts two sessions that dial a
# loopback port nobody listens on, with "NO CARRIER" as the connect
# response, so that the modem's own answer lets each session go on to the
# game. The stand-in game VSIEGE.COM walks the DOS memory chain and writes
# what its parent owns, and the largest free block, to VSIEGE.LOG; it calls
# the launcher's Ctrl-C and critical-error handlers, and copies the
# launcher's resident block to VSIEGE.MEM. The stacks are zero from the
# start-up on, so the lowest byte that is not zero marks the deepest use; the
# second game's copy also holds the first game's way back (the block grown
# and the image copied home on the exec call's small stack).
#
# Run from the repository root after `make host dos`. Prints markdown rows
# | figure | value | measured against |; exits 0 whatever the figures are.
here=$(cd "$(dirname "$0")/.." && pwd)
against="DOSBox 0.74 (svga_s3), stand-in game VSIEGE.COM, target at most 2,048 bytes"

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$against"; }

for f in VSMODEM.COM VSMODEM.COM.elf VSIEGE.COM FEEDER.COM VECDUMP.COM; do
  if [ ! -f "$here/build/dos/$f" ]; then
    row "launcher resident size during the game" "not measured: build/dos/$f missing (make dos)"
    exit 0
  fi
done

DOSRUN_TOOLS=$here/build/dos PYTHONDONTWRITEBYTECODE=1 python3 - "$here" <<'PY' || row "launcher resident size during the game" "not measured: the DOSBox run failed"
import os
import re
import shutil
import subprocess
import sys

here = sys.argv[1]
sys.path.insert(0, os.path.join(here, "tests", "dos"))
import calls  # noqa: E402
import dostest  # noqa: E402

against = "DOSBox 0.74 (svga_s3), stand-in game VSIEGE.COM"


def constant(source, name):
    """The value of `NAME equ N` in an assembly source of the platform."""
    with open(os.path.join(here, "platform", "dos", source)) as f:
        return int(re.search(rf"^{name}\s+equ\s+(\d+)", f.read(), re.M).group(1))


def symbols():
    out = subprocess.run(["nm", os.path.join(here, "build", "dos", "VSMODEM.COM.elf")],
                         capture_output=True, text=True, check=True).stdout
    return {p[2]: int(p[0], 16) for p in (line.split() for line in out.splitlines()) if len(p) == 3}


def depth(memory, bottom, size):
    """Bytes used from the top of a stack that started out zero."""
    used = [i for i in range(bottom, bottom + size) if i < len(memory) and memory[i]]
    return bottom + size - used[0] if used else 0


folder = calls.no_carrier_folder(calls.plan_text(guards=True, dump=True))
bare = calls.no_carrier_folder(calls.plan_text())
try:
    keys = calls.WELCOME + (calls.START_SESSION + calls.DIAL + "ENTER\n") * 2 + calls.LEAVE
    run, bare_run = dostest.run_machines(
        dostest.Machine(folder, "VSMODEM.COM", keys=keys, serial="modem listenport:7998", timeout=90),
        dostest.Machine(bare, "VSMODEM.COM", keys=keys, serial="modem listenport:7997", timeout=90, no_xms=True))
    bare_log = calls.game_log(bare)
    if bare_log and bare_log.get("parent", "-1").isdigit():
        print(f"| launcher resident size during the game without XMS | {int(bare_log['parent']) * 16} bytes "
              f"(the whole image stays) | {against}, all XMS taken before the launcher starts |")
    else:
        print(f"| launcher resident size during the game without XMS | not measured: the game did not run "
              f"(status {bare_run.status}) | {against} |")
    log = calls.game_log(folder)
    if not log or not log.get("parent", "-1").isdigit():
        print(f"| launcher resident size during the game | not measured: the game did not run "
              f"(status {run.status}) | {against} |")
        sys.exit(0)
    paragraphs = int(log["parent"])
    size = paragraphs * 16
    verdict = "met" if size <= 2048 else "missed"
    print(f"| launcher resident size during the game | {size} bytes ({paragraphs} paragraphs: program block, "
          f"environment and their headers; target {verdict}) | {against}, target at most 2,048 bytes |")
    free = int(log["free"]) * 16
    print(f"| largest free block for the game | {free} bytes ({free / 1024:.1f} KB) | "
          f"{against}, 16 MB, with the test's key feeder resident |")
    memory = open(dostest.find_file(folder, "VSIEGE.MEM"), "rb").read()
    table = symbols()
    stub = constant("isr.asm", "STUB_STACK")
    stacks = [("exec call's stack (swap-out to swap-in)", "exec_stack", constant("exec_call.asm", "EXEC_STACK")),
              ("critical-error guard's stack (INT 24h)", "stack_0", stub),
              ("Ctrl-C guard's stack (INT 23h)", "stack_1", stub)]
    for name, symbol, stack_size in stacks:
        used = depth(memory, table[symbol], stack_size)
        print(f"| deepest use of the {name} | {used} of {stack_size} bytes | {against}, "
              f"two sessions, the key feeder's timer hook running |")
finally:
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(bare, ignore_errors=True)
PY
exit 0
