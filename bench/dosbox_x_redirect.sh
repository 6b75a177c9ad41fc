#!/bin/sh
# The fault of DOSBox-X's WebAssembly build that the DOS runs avoid
# (tests/dos/README.md, Two emulators): how many runs crash at the exit of a
# program whose output the shell redirected to a file, against the same
# program without the redirection, RUNS runs of each side by side (default
# 30, on a busy machine as the runs themselves make it). KEYECHO.COM prints a
# line for the one key of the script and ends. Every try of dosrun counts: a
# crashed run is made again (at most twice) and says "dosbox-x crashed".
# A new version of the emulators package that mends the fault shows 0 here.
RUNS=${RUNS:-30}
dos=build/dos
[ -f "$dos/KEYECHO.COM" ] || { echo "| DOSBox-X crashes at a redirected program's exit | not measured: no $dos/KEYECHO.COM | - |"; exit 0; }
[ -d node_modules/emulators ] || { echo "| DOSBox-X crashes at a redirected program's exit | not measured: no node_modules/emulators | - |"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'ESC\n' > "$work/keys.txt"

# measure NAME ARGS...: RUNS dosrun calls at once; prints "crashed tries".
measure() {
  name=$1
  shift
  for n in $(seq "$RUNS"); do
    mkdir -p "$work/$name$n"
    cp "$dos/KEYECHO.COM" "$work/$name$n/"
    python3 tests/dos/dosrun --engine dosbox-x --tools "$dos" --keys "$work/keys.txt" "$work/$name$n" \
      KEYECHO.COM 7 "$@" > "$work/$name$n.out" 2>&1 &
  done
  wait
  crashed=0
  tries=0
  for n in $(seq "$RUNS"); do
    retried=$(grep -c '^dosbox-x crashed' "$work/$name$n.out")
    last=$(grep -c '^dosbox-x: ended without saying how' "$work/$name$n.out")
    crashed=$((crashed + retried + last))
    tries=$((tries + retried + 1))
  done
  echo "$crashed $tries"
}

set -- $(measure redirected ">" "D:\\KE.TXT")
echo "| DOSBox-X runs crashed at the exit of a program with its output redirected to a file | $1 of $2 | KEYECHO.COM 7 > D:\\KE.TXT, $RUNS runs side by side; emulators $(node -p 'require("./node_modules/emulators/package.json").version') |"
set -- $(measure plain)
echo "| DOSBox-X runs crashed at the exit of the same program without the redirection | $1 of $2 | KEYECHO.COM 7, $RUNS runs side by side |"
