#!/bin/sh
# Install the Debian packages a make target needs, when they are missing.
# Usage: mk/deps.sh host|dos|dist|test
set -e

case "$1" in
  host) pkgs="g++ cmake make libgtest-dev libncurses-dev libpng-dev mawk python3 zlib1g-dev console-setup-linux" ;;
  dos)  pkgs="g++ binutils nasm make mawk" ;;
  dist) pkgs="python3" ;;
  # DOSBox runs headless in a loopback-only namespace (unshare: util-linux; ip:
  # iproute2); unzip reads the package back; clang and its libFuzzer build the
  # fuzz targets; python3-unicorn emulates the serial interrupt for make bench.
  test) pkgs="unzip dosbox iproute2 util-linux python3 clang libclang-rt-14-dev python3-unicorn" ;;
  *) echo "usage: $0 host|dos|dist|test" >&2; exit 2 ;;
esac

missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "These Debian packages are needed:$missing (run as root, or install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq $missing >/dev/null
