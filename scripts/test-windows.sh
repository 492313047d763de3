#!/usr/bin/env bash
# The Windows part of the test command: installs what is missing, cross-builds kestrel.exe and the
# Windows test programs, and runs them under Wine: scripts/test-windows.sh [dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-windows}
"$root/scripts/setup-windows.sh"
"$root/scripts/build-windows.sh" "$dir"

# Headless, 32-bit, in a prefix of the build tree's own; without a UTF-8 locale Wine mangles
# non-ASCII arguments. No runtime installers: nothing here needs them.
export WINEPREFIX="$root/$dir/wine" WINEARCH=win32 WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
# No Wine process outlives the run, whatever its outcome.
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true' EXIT
wineserver -k 2>/dev/null || true  # a server an interrupted run left behind
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w  # the set-up's server ends on its own; a second one cannot start beside it
fi
# A persistent server and a first program started up front: otherwise each test program's start
# waits on the server's start-up and test discovery sees pipes that stay open.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

# Tests where Wine answers otherwise than the system, by name, each with the reason; they keep
# running on Linux.
wine_cannot_judge=(
  # Wine's GetVolumeNameForVolumeMountPointW refuses the native form \??\C:\ (error 4390).
  HostExampleTest.TheReadmeShowsTheExampleThatRuns
)
exclude=()
((${#wine_cannot_judge[@]})) && exclude=(-E "$(IFS='|'; echo "${wine_cannot_judge[*]}")")
ctest --test-dir "$root/$dir" --output-on-failure --timeout 300 -j "$(nproc)" "${exclude[@]}"
