#!/usr/bin/env bash
# Sets up, builds and runs the tool; arguments go to the tool. Without arguments it runs a short
# demonstration on a sample set it builds (scripts/demo.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >&2
if [ $# -eq 0 ]; then
  exec "$root/scripts/demo.sh" "$root/build"
fi
exec "$root/build/tool/kestrel" "$@"
