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
  # fuzz targets; python3-unicorn runs the serial interrupt's entry stub in an
  # emulated 386 (the test dos_irq_stub, and make bench);
  # node and npm (below) bring DOSBox-X.
  test) pkgs="unzip dosbox iproute2 util-linux python3 clang libclang-rt-14-dev python3-unicorn" ;;
  *) echo "usage: $0 host|dos|dist|test" >&2; exit 2 ;;
esac

# The tests on DOSBox-X run the WebAssembly build of the npm package
# emulators under node: Debian's nodejs and npm, unless a node and an npm
# are there already (a node of another origin brings its own npm, which
# Debian's npm package would not install beside).
if [ "$1" = test ] && ! { command -v node && command -v npm; } >/dev/null 2>&1; then
  pkgs="$pkgs nodejs npm"
fi

missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done

if [ -n "$missing" ]; then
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
fi

# The npm packages of package-lock.json (emulators, exactly its version) in
# node_modules of the repository, installed here once so that no test fetches
# anything; again only when the installed version is not the locked one.
if [ "$1" = test ]; then
  cd "$(dirname "$0")/.."
  if ! node -e 'const lock = require("./package-lock.json").packages["node_modules/emulators"];
                process.exit(require("./node_modules/emulators/package.json").version === lock.version ? 0 : 1)' \
       2>/dev/null; then
    echo "Installing the npm packages of package-lock.json into node_modules"
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
  fi
fi
