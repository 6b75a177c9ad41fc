#!/bin/sh
# The launcher's resident size while the game runs: the paragraphs of every
# DOS memory block VSMODEM.COM holds (its program block, its environment and
# any heap block still taken) at the moment the game is running.
#
# One DOSBox machine with an emulated modem starts a session that dials a
# loopback port nobody listens on, with "NO CARRIER" as the connect
# response, so that the modem's own answer lets the session go on to the
# game. The stand-in game VSIEGE.COM walks the DOS memory chain and writes
# what its parent owns, and the largest free block, to VSIEGE.LOG.
#
# Run from the repository root after `make host dos`. Prints markdown rows
# | figure | value | measured against |; exits 0 whatever the figures are.
here=$(cd "$(dirname "$0")/.." && pwd)
against="DOSBox 0.74 (svga_s3), stand-in game VSIEGE.COM, target at most 40 KB"

row() { printf '| %s | %s | %s |\n' "$1" "$2" "$against"; }

for f in VSMODEM.COM VSIEGE.COM FEEDER.COM VECDUMP.COM; do
  if [ ! -f "$here/build/dos/$f" ]; then
    row "launcher resident size during the game" "not measured: build/dos/$f missing (make dos)"
    exit 0
  fi
done

DOSRUN_TOOLS=$here/build/dos PYTHONDONTWRITEBYTECODE=1 python3 - "$here/tests/dos" <<'PY' || row "launcher resident size during the game" "not measured: the DOSBox run failed"
import shutil
import sys

sys.path.insert(0, sys.argv[1])
import calls  # noqa: E402
import dostest  # noqa: E402

folder = calls.no_carrier_folder(calls.plan_text())
try:
    run = dostest.run_machines(dostest.Machine(folder, "VSMODEM.COM", keys=calls.DIAL_PLAY_AND_LEAVE,
                                               serial="modem listenport:7998", timeout=60))[0]
    log = calls.game_log(folder)
    against = "DOSBox 0.74 (svga_s3), stand-in game VSIEGE.COM, target at most 40 KB"
    if not log or not log.get("parent", "-1").isdigit():
        print(f"| launcher resident size during the game | not measured: the game did not run "
              f"(status {run.status}) | {against} |")
    else:
        paragraphs = int(log["parent"])
        size = paragraphs * 16
        verdict = "met" if size <= 40 * 1024 else "missed"
        print(f"| launcher resident size during the game | {size} bytes ({size / 1024:.1f} KB, "
              f"{paragraphs} paragraphs, target {verdict}) | {against} |")
        free = int(log["free"]) * 16
        print(f"| largest free block for the game | {free} bytes ({free / 1024:.1f} KB) | "
              f"DOSBox 0.74 (svga_s3), 16 MB, with the test's key feeder resident |")
finally:
    shutil.rmtree(folder, ignore_errors=True)
PY
exit 0
