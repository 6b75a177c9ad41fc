#!/bin/sh
# The launcher's version, read from the one place the program has it: the
# title it shows (TITLE_BANNER in widgets/frame.cpp).
#   mk/version.sh        the version, such as 1.05
#   mk/version.sh zip    the players' package named after it, such as VSMOD105.ZIP
set -e
here=$(dirname "$0")
version=$(sed -n 's/^const char TITLE_BANNER\[\] = "VSMODEM version \([0-9]\.[0-9][0-9]\)";$/\1/p' "$here/../widgets/frame.cpp")
[ -n "$version" ] || { echo "$0: no version in widgets/frame.cpp (TITLE_BANNER)" >&2; exit 1; }
case "$1" in
  "") echo "$version" ;;
  zip) echo "VSMOD$(echo "$version" | tr -d .).ZIP" ;;
  *) echo "usage: $0 [zip]" >&2; exit 2 ;;
esac
