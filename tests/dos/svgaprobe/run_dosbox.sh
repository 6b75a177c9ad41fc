#!/bin/sh
# Run SVGAPROB.COM once in headless DOSBox on one emulated machine, with its
# keys read from a file and its report captured.
#
#   run_dosbox.sh MACHINE COM_FILE WORK_DIR [COMMAND]
#
# WORK_DIR receives the program, KEYS.TXT (written here unless present),
# REPORT.TXT (standard output) and STATUS.TXT (the exit status as 0 or 1).
# COMMAND replaces the default "SVGAPROB < KEYS.TXT > REPORT.TXT".
# DOSBox runs in a network namespace of its own with loopback only.
set -e
machine=$1
com=$2
work=$3
command=${4:-"SVGAPROB < KEYS.TXT > REPORT.TXT"}
: "${DOSBOX_TIMEOUT:=180}"

mkdir -p "$work"
cp "$com" "$work/"
[ -f "$work/KEYS.TXT" ] || yes '' | head -n 400 | tr '\n' '\r' > "$work/KEYS.TXT"
rm -f "$work/REPORT.TXT" "$work/STATUS.TXT"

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
[autoexec]
mount c "$work"
c:
$command
if errorlevel 1 goto failed
echo 0 > STATUS.TXT
goto done
:failed
echo 1 > STATUS.TXT
:done
exit
CONF

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  unshare -n sh -c 'ip link set lo up; exec timeout "$0" dosbox -conf "$1" -noconsole -exit' \
  "$DOSBOX_TIMEOUT" "$work/dosbox.conf" >"$work/dosbox.log" 2>&1
