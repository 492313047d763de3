#!/usr/bin/env bash
# Cross-builds kestrel.exe (static, console, i686) and the Windows test programs:
# scripts/build-windows.sh [dir] [cmake options...]   (dir: build-windows by default)
# The libraries Debian does not ship for MinGW are built once into <dir>/sysroot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-windows}
shift || true
"$root/scripts/windows-sysroot.sh" "$root/$dir/sysroot"
cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DKESTREL_WINDOWS_SYSROOT="$root/$dir/sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/$dir"
