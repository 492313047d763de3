#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer build, short fuzz runs, and
# the Windows build's tests under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

echo "== format"
"$root/scripts/format.sh" --check

echo "== tests"
"$root/scripts/build.sh" build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== fuzz targets"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"

echo "== Windows build, its tests under Wine"
"$root/scripts/test-windows.sh"
