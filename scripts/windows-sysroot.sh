#!/usr/bin/env bash
# Builds the libraries the Windows cross-build links and Debian does not ship for MinGW into a
# sysroot: scripts/windows-sysroot.sh <sysroot>. SQLite and double-conversion come from Debian's
# source packages, GoogleTest from /usr/src/googletest. A finished sysroot is kept as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
sysroot=$(cd "$1" && pwd)
[ -f "$sysroot/.complete" ] && exit 0

triple=i686-w64-mingw32
work="$sysroot.work"
rm -rf "$work" "${sysroot:?}"/*
mkdir -p "$work" "$sysroot/include" "$sysroot/lib"
cd "$work"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DKESTREL_WINDOWS_SYSROOT="$sysroot"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sysroot" -DBUILD_SHARED_LIBS=OFF)

echo "windows-sysroot: fetching the sources of sqlite3 and double-conversion"
apt-get source -qq sqlite3 double-conversion >/dev/null 2>&1 || apt-get source -q sqlite3 double-conversion

echo "windows-sysroot: SQLite"
mkdir sqlite-build
(cd sqlite-build && ../sqlite3-*/configure --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
$triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -c sqlite-build/sqlite3.c -o sqlite-build/sqlite3.o
$triple-ar rcs "$sysroot/lib/libsqlite3.a" sqlite-build/sqlite3.o
cp sqlite-build/sqlite3.h sqlite-build/sqlite3ext.h "$sysroot/include/"

echo "windows-sysroot: double-conversion"
cmake -S double-conversion-*/ -B dc-build "${cross[@]}" >/dev/null
cmake --build dc-build >/dev/null
cmake --install dc-build >/dev/null

echo "windows-sysroot: GoogleTest"
cmake -S /usr/src/googletest -B gtest-build "${cross[@]}" >/dev/null
cmake --build gtest-build >/dev/null
cmake --install gtest-build >/dev/null

touch "$sysroot/.complete"
rm -rf "$work"
