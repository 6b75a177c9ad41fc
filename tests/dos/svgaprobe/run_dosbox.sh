#!/bin/sh
# Run SVGAPROB.COM once in headless DOSBox on one emulated machine, with its
# keys read from a file and its report captured.
#
#   run_dosbox.sh MACHINE COM_FILE WORK_DIR [COMMAND]
#
# WORK_DIR receives the program, KEYS.TXT (written here unless present),
# REPORT.TXT (standard output) and STATUS.TXT (the exit status as 0 or 1).
# COMMAND replaces the default "SVGAPROB < KEYS.TXT > REPORT.TXT".
# ENGINE=dosbox-x runs DOSBox-X (tests/dos/dosbox_x.js, over a copy of
# WORK_DIR that comes back when the run is over) instead of DOSBox 0.74.
# The emulator runs in a network namespace of its own with loopback only.
set -e
machine=$1
com=$2
work=$3
command=${4:-"SVGAPROB < KEYS.TXT > REPORT.TXT"}
: "${ENGINE:=dosbox}"
here=$(cd "$(dirname "$0")" && pwd)
parallel=
case $ENGINE in
  dosbox) drive_c=$work ;;
  # DOSBox-X mounts its copy of WORK_DIR, and ends the run once ENDED.TXT is there.
  # Its WebAssembly build at times crashes when a program whose output the
  # shell redirected to a file ends (tests/dos/README.md), so the report goes
  # to the emulated printer port, LPT1, which writes it into REPORT.TXT.
  dosbox-x) drive_c=c
            command=$(printf '%s\n' "$command" | sed 's/> *REPORT\.TXT/> LPT1/')
            parallel="[parallel]
parallel1=file file:c/REPORT.TXT" ;;
  *) echo "run_dosbox.sh: ENGINE is dosbox or dosbox-x, not $ENGINE" >&2; exit 2 ;;
esac
# The time limit of the whole run, from its work: svgaprobe's longest run
# takes 11 s on DOSBox 0.74 and 75 s on DOSBox-X (vesa_oldvbe, whose every
# display-start call waits for a frame), with a wide margin for a busy machine.
case $ENGINE in
  dosbox) : "${DOSBOX_TIMEOUT:=150}" ;;
  dosbox-x) : "${DOSBOX_TIMEOUT:=600}" ;;
esac

mkdir -p "$work"
cp "$com" "$work/"
[ -f "$work/KEYS.TXT" ] || yes '' | head -n 400 | tr '\n' '\r' > "$work/KEYS.TXT"
rm -f "$work/REPORT.TXT" "$work/STATUS.TXT" "$work/ENDED.TXT"

cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=$machine
memsize=16
captures=$work
[cpu]
core=dynamic
cycles=fixed 100000
[mixer]
nosound=true
[speaker]
pcspeaker=false
$parallel
[autoexec]
mount c "$drive_c"
c:
$command
if errorlevel 1 goto failed
echo 0 > STATUS.TXT
goto done
:failed
echo 1 > STATUS.TXT
:done
$([ "$ENGINE" = dosbox-x ] && echo "echo end>ENDED.TXT")
exit
CONF

if [ "$ENGINE" = dosbox-x ]; then
  # WORK_DIR comes back when the run is over: the log is written beside it.
  # A run whose WebAssembly build died of an error of its own (see
  # tests/dos/README.md) has copied nothing back and is made again, at most twice.
  for attempt in 1 2 3; do
    status=0
    rm -f "$work.status"
    unshare -n sh -c 'ip link set lo up; exec timeout "$0" node "$1" --dir c="$2" --until c/ENDED.TXT --status "$3" "$2/dosbox.conf"' \
      "$DOSBOX_TIMEOUT" "$here/../dosbox_x.js" "$work" "$work.status" >"$work.log" 2>&1 || status=$?
    [ ! -f "$work.status" ] && grep -q '^RuntimeError' "$work.log" && [ $attempt -lt 3 ] || break
    echo "dosbox-x crashed ($(grep '^RuntimeError' "$work.log" | tail -n 1)): the run starts again" >&2
  done
  mv "$work.log" "$work/dosbox.log"
  rm -f "$work/ENDED.TXT" "$work.status"
  [ "$status" = 0 ] || exit "$status"
else
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    unshare -n sh -c 'ip link set lo up; exec timeout "$0" dosbox -conf "$1" -noconsole -exit' \
    "$DOSBOX_TIMEOUT" "$work/dosbox.conf" >"$work/dosbox.log" 2>&1
fi
