#!/bin/sh
# Build a help file from its readable source (see the head of vsmodem.txt):
# topic lines get the topic mark 0Eh, *bold* and _underlined_ text become
# typewriter overstrike, and every line ends in CR LF.
# Usage: build_hlp.sh SOURCE OUTPUT
set -e
[ $# -eq 2 ] || { echo "usage: $0 SOURCE OUTPUT" >&2; exit 2; }
LC_ALL=C awk '
BEGIN { BS = sprintf("%c", 8); MARK = sprintf("%c", 14); CRLF = sprintf("%c%c", 13, 10) }
/^%/ { next }
/^@ / { printf "%s%s%s", MARK, substr($0, 3), CRLF; next }
{
    out = ""; mode = ""
    n = length($0)
    for (i = 1; i <= n; i++) {
        c = substr($0, i, 1)
        if (c == "\\" && i < n) { i++; c = substr($0, i, 1) }
        else if (c == "*" || c == "_") {
            if (mode == c) { mode = ""; continue }
            if (mode == "") { mode = c; continue }
        }
        if (mode == "*" && c != " ") out = out c BS c
        else if (mode == "_" && c != " ") out = out "_" BS c
        else out = out c
    }
    if (mode != "") { printf "%s:%d: unclosed %s\n", FILENAME, NR, mode > "/dev/stderr"; bad = 1 }
    printf "%s%s", out, CRLF
}
END { exit bad }
' "$1" > "$2.tmp"
mv "$2.tmp" "$2"
