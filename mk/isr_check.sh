#!/bin/sh
# Checks the routines that the lean interrupt entry stub calls
# (platform/dos/irq.asm, irq_entry in platform/isr.h) in a linked DOS program.
#
#   mk/isr_check.sh ELF FUNCTION...
#
# The stub saves only EAX, ECX, EDX and DS and loads only DS: ES, FS, GS and
# the direction flag are the interrupted program's, and interrupts must stay
# disabled. So each FUNCTION (a C++ name without its arguments) must hold:
#   - no string instruction (movs, stos, lods, scas, cmps, ins, outs, rep);
#   - no use of ES, FS or GS (far_peek8 and friends load FS), named or not
#     (les, lfs and lgs load them without naming them);
#   - no call, and no jump out of its own code (anything it reached would
#     have to obey the same rules, unchecked);
#   - no sti, and nothing else that may set the interrupt flag: popf (a
#     pushf/popf pair restores whatever was pushed) and iret.
# Prints each offending instruction and exits 1; silent and 0 when all holds.
elf=$1
shift
[ -f "$elf" ] || { echo "$0: no file $elf" >&2; exit 2; }

bad=0
for name in "$@"; do
  # "address size type name()": the function's bytes.
  set -- $(nm -C -S "$elf" | awk -v f="$name" '
    $3 ~ /^[tT]$/ { n = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", n); sub(/\(.*$/, "", n); if (n == f) print $1, $2 }')
  if [ $# -ne 2 ]; then
    echo "$elf: $name is not linked once, so it cannot be checked"
    bad=1
    continue
  fi
  start=$((0x$1))
  stop=$((0x$1 + 0x$2))
  objdump -d -Maddr16,data16 --no-show-raw-insn --start-address=$start --stop-address=$stop "$elf" |
    awk -v name="$name" -v elf="$elf" -v start="$(printf %08x $start)" -v stop="$(printf %08x $stop)" '
# Addresses as 8 hexadecimal digits, which compare as strings.
function pad(a) {
    a = sprintf("%8s", tolower(a))
    gsub(/ /, "0", a)
    return a
}
# Instruction lines: "    66d9:\tmnemonic operands".
/^ *[0-9a-f]+:\t/ {
    line = $0
    sub(/^ *[0-9a-f]+:\t/, "", line)
    split(line, word, /[ \t]+/)
    op = word[1]
    why = ""
    if (op ~ /^(rep|repz|repe|repnz|repne)$/ || op ~ /^(movs|stos|lods|scas|cmps|ins|outs)[bwl]?$/)
        why = "a string instruction"
    else if (line ~ /%(es|fs|gs)([^a-z]|$)/ || op ~ /^(les|lfs|lgs)[wl]?$/)
        why = "ES, FS or GS"
    else if (op ~ /^(call|calll|callw|lcall|int|into|int3)$/)
        why = "a call"
    else if (op == "sti" || op ~ /^(popf|iret)[wl]?$/)
        why = "interrupts enabled"
    else if (op ~ /^(lret|lretw|lretl)$/)
        why = "a jump out of the routine"
    else if (op ~ /^(j[a-z]*|loop[a-z]*|ljmp[wl]?)$/) {
        target = pad(word[2])
        if (op ~ /^ljmp/ || word[2] ~ /[*%]/ || target < start || target >= stop) why = "a jump out of the routine"
    }
    if (why != "") {
        printf "%s: %s uses %s: %s\n", elf, name, why, line
        bad = 1
    }
}
END { exit bad }' || bad=1
done
exit $bad
