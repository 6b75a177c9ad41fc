#!/bin/sh
# The launcher's main stack, used as deep as a run takes it: VSMSTACK.COM (the
# launcher with tools/dos/stackmark.cpp wrapping its main, a test build only)
# fills the free stack with a pattern at the start and writes how deep it
# was touched at the end. One DOSBox run walks the screens with the deepest
# calls the call graph shows (bench/stack_depth.sh): the telephone directory,
# the help viewer from it (a topic, pages, the topic list) and from the form,
# then a session that dials into the emulated modem, runs the stand-in game
# and comes back. DOSBox's BIOS and DOS are native code that takes next to
# nothing of the program's stack: this is a floor under the true figure,
# which is why the stack is sized from the call graph and its allowance.
#
# Run from the repository root after `make host dos`. Prints markdown rows
# | figure | value | measured against |; exits 0 whatever the figures are.
here=$(cd "$(dirname "$0")/.." && pwd)
against="DOSBox 0.74 (svga_s3): directory, help, a session with the stand-in game"
for f in VSMSTACK.COM VSMODEM.HLP VSIEGE.COM FEEDER.COM; do
  if [ ! -f "$here/build/dos/$f" ]; then
    echo "| launcher main stack, deepest use in a run | not measured: build/dos/$f missing (make dos) | $against |"
    exit 0
  fi
done

DOSRUN_TOOLS=$here/build/dos PYTHONDONTWRITEBYTECODE=1 python3 - "$here" "$against" <<'PY' || echo "| launcher main stack, deepest use in a run | not measured: the DOSBox run failed | $against |"
import os
import shutil
import sys

here, against = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(here, "tests", "dos"))
import calls  # noqa: E402
import dostest  # noqa: E402

build = os.path.join(here, "build", "dos")
folder = calls.no_carrier_folder(calls.plan_text())
try:
    # The test build in the launcher's place, with its help file.
    for name, as_name in (("VSMSTACK.COM", "VSMODEM.COM"), ("VSMODEM.HLP", "VSMODEM.HLP")):
        shutil.copyfile(os.path.join(build, name), os.path.join(folder, as_name))
    # The session first: leaving the directory with ESC takes its entry
    # (an empty one here) as the number to dial.
    keys = (calls.WELCOME
            + calls.START_SESSION + calls.DIAL + "ENTER\n"                  # a session with the game
            + "DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN DOWN ENTER\n"   # the telephone directory
            + "F1 DOWN DOWN ENTER PGDN PGDN END F2 ESC ESC\n"              # its help: a topic, pages, the list
            + "ESC\n"                                                       # out of the directory
            + "F1 END ENTER PGUP HOME ESC\n"                                # the help from the form
            + calls.LEAVE)
    run, = dostest.run_machines(
        dostest.Machine(folder, "VSMODEM.COM", keys=keys, serial="modem listenport:7996", timeout=90))
    use = dostest.read_pairs(folder, "STACKUSE.TXT")
    game = calls.game_log(folder)
    if not use or run.keys_typed != run.keys_total or not game:
        print(f"| launcher main stack, deepest use in a run | not measured: status {run.status}, "
              f"keys {run.keys_typed} of {run.keys_total}, game {'ran' if game else 'did not run'}, "
              f"STACKUSE.TXT {'written' if use else 'missing'} | {against} |")
        sys.exit(0)
    print(f"| launcher main stack, deepest use in a run | {use['deepest']} of {use['size']} bytes | {against} |")
finally:
    shutil.rmtree(folder, ignore_errors=True)
PY
exit 0
