#!/usr/bin/env bash
# Installs what the Windows cross-build and its test run under Wine need, when any is missing:
# the i686 MinGW-w64 compiler, the tools that build SQLite and double-conversion from Debian's
# source packages (with deb-src entries added for them), GoogleTest's sources, and 32-bit Wine.
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

updated=0
sources_added=0
update() {
  ((updated)) || $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  updated=1
}

# Wine's 32-bit half comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  updated=0
fi

# Source entries beside the binary ones, so that `apt-get source` finds the libraries' sources.
src_list=/etc/apt/sources.list.d/kestrel-deb-src.sources
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$src_list" >/dev/null
  else
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list |
      $sudo tee /etc/apt/sources.list.d/kestrel-deb-src.list >/dev/null
  fi
  updated=0
  sources_added=1
fi

packages=(
  cmake ninja-build dpkg-dev tcl googletest
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
)
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup-windows: installing ${missing[*]}"
  update
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Source entries added on a machine that lacked nothing else still need the index that lists them.
((sources_added)) && update
exit 0
