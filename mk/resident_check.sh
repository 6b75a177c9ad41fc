#!/bin/sh
# Checks the swap layout of a linked DOS program (platform/dos/com.ld).
#
#   mk/resident_check.sh ELF [FUNCTION...]
#
# While a child program runs, the image above __swap_start may be in
# extended memory. What runs then lies below it: the resident code, from
# __resident_code_start to __resident_code_end. Checks, on the ELF image
# linked with --emit-relocs:
#   - every relocation inside the resident code refers to a symbol or
#     section below __swap_start (no call, jump or data reference upwards);
#   - each FUNCTION named (without namespace or arguments: entry points that
#     DOS or an interrupt reaches while the child runs, or that a stub calls
#     through a table filled at run time) lies in the resident code.
# Prints what is wrong and exits 1; silent and 0 when all holds.
elf=$1
shift
[ -f "$elf" ] || { echo "$0: no file $elf" >&2; exit 2; }

{
  nm -C "$elf" | sed 's/^/S /'
  readelf -rW "$elf" | sed 's/^/R /'
} | awk -v roots="$*" -v elf="$elf" '
function hex(s,   i, n, c) {
    n = 0
    s = tolower(s)
    for (i = 1; i <= length(s); i++) {
        c = index("0123456789abcdef", substr(s, i, 1))
        if (c == 0) return -1
        n = n * 16 + c - 1
    }
    return n
}
# Symbols: "S address type name", the name may hold spaces.
$1 == "S" && NF >= 4 {
    addr = hex($2)
    name = $0
    sub(/^S [^ ]+ [^ ]+ /, "", name)
    if (name == "__swap_start") swap = addr
    if (name == "__resident_code_start") code_start = addr
    if (name == "__resident_code_end") code_end = addr
    if ($3 ~ /^[tT]$/) {
        short = name
        gsub(/\(anonymous namespace\)/, "", short)
        sub(/\(.*$/, "", short)
        sub(/^.*::/, "", short)
        where[short] = (short in where) ? where[short] " " addr : addr
    }
    next
}
# Relocations: "R offset info type symbol-value symbol-name".
$1 == "R" && $4 ~ /^R_386_/ {
    n++
    site[n] = hex($2)
    kind[n] = $4
    value[n] = (NF >= 5) ? hex($5) : 0
    target[n] = (NF >= 6) ? $6 : "(none)"
    next
}
END {
    if (swap == "" || code_start == "" || code_end == "") {
        print elf ": __swap_start or the resident code bounds are missing (platform/dos/com.ld)"
        exit 1
    }
    bad = 0
    for (i = 1; i <= n; i++) {
        if (site[i] < code_start || site[i] >= code_end) continue
        if (value[i] >= swap) {
            printf "%s: resident code at %04X refers to %s at %04X, above __swap_start (%04X)\n",
                   elf, site[i], target[i], value[i], swap
            bad = 1
        }
    }
    if (n == 0) {
        print elf ": no relocations to check (link with --emit-relocs)"
        bad = 1
    }
    count = split(roots, list, " ")
    for (i = 1; i <= count; i++) {
        r = list[i]
        if (!(r in where)) {
            print elf ": " r " is not linked, yet is listed as resident"
            bad = 1
            continue
        }
        k = split(where[r], addrs, " ")
        for (j = 1; j <= k; j++) {
            if (addrs[j] < code_start || addrs[j] >= code_end) {
                printf "%s: %s at %04X is not in the resident code (%04X-%04X)\n",
                       elf, r, addrs[j], code_start, code_end
                bad = 1
            }
        }
    }
    exit bad
}'
