#!/usr/bin/env bash
# Sets up, builds and runs the tool; arguments go to the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF >&2
exec "$root/build/tool/kestrel" "$@"
