#!/usr/bin/env bash
# A short demonstration on samples built for it: a test root trusted for this run only, a file
# signed by an embedded signature, one listed only in a signed catalog, and an unsigned one.
# Usage: scripts/demo.sh <build directory>
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tests/fixtures/kestrel-samples" "$work/samples" >"$work/samples.env"
# shellcheck disable=SC1091
. "$work/samples.env"

# The tool keeps its catalog database beside itself: give this run its own copy.
mkdir -p "$work/bin" "$work/no-anchors"
cp "$build/tool/kestrel" "$work/bin/kestrel"
export SSL_CERT_FILE="$ANCHORS" SSL_CERT_DIR="$work/no-anchors"

show() {
  echo "\$ kestrel $*" | sed "s|$work/samples/||g"
  set +e
  "$work/bin/kestrel" "$@"
  local code=$?
  set -e
  echo "(exit code $code)"
  echo
}

echo "Samples in $work/samples, signed under a test root that only this run trusts."
echo
echo "== Single-file mode: the signing certificate's thumbprint of each accepted signature"
show -c "$CATALOGS" "$EMBEDDED"
show -c "$CATALOGS" "$CATALOG"
show -c "$CATALOGS" "$UNSIGNED"
echo "== Detail (-d): every certificate of the chain, leaf to root"
show -d -c "$CATALOGS" "$EMBEDDED"
echo "== List mode (-i): every file of the listed tree, then unique thumbprints and totals"
show -c "$CATALOGS" -i "$LIST"
