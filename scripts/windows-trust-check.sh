#!/usr/bin/env bash
# Compares the Windows build's trust-provider chains with the Linux build's on the real-world
# corpus: scripts/windows-trust-check.sh <TrustChains.exe> [corpus directory]
# TrustChains.exe runs under Wine, once per row of corpus/expected.tsv; the Linux build's chains are
# that file's, which the Linux suite holds the Linux build to. Wine's acceptance is no verdict (it
# accepts untrusted, expired and wrong-usage chains), so only files both builds accept are compared:
# every signature both accepted must give the same chain. Exit 0 agreed, 1 a difference or nothing
# to compare, 77 no corpus (skipped).
set -euo pipefail
exe=$1
corpus=${2:-$(cd "$(dirname "$0")/../.." && pwd)/shared/corpus}
if [ ! -f "$corpus/expected.tsv" ]; then
  echo "no corpus at $corpus: skipped"
  exit 77
fi
wine=${WINE:-wine}
command -v "$wine" > /dev/null || { echo "wine is not installed"; exit 1; }

windows_path() { local p=$1; echo "Z:${p//\//\\}"; }
# The chains as expected.tsv writes them: thumbprints joined by ",", signatures by "|".
as_blocks() { tr -d '\r' | tr '\n' ',' | sed 's/,,/|/g; s/,$//'; }
# Whether every block of $1 is one of the blocks of $2.
all_within() {
  local block
  IFS='|' read -ra from <<< "$1"
  for block in "${from[@]}"; do
    case "|$2|" in *"|$block|"*) ;; *) return 1 ;; esac
  done
}

compared=0 differing=0 rows=0
while IFS=$'\t' read -r dir file linux_exit linux_blocks; do
  [ "$dir" = catalogs_dir ] && continue
  rows=$((rows + 1))
  wine_exit=0
  output=$("$wine" "$exe" -c "$(windows_path "$corpus/$dir")" "$(windows_path "$corpus/$file")" 2> /dev/null) ||
    wine_exit=$?
  wine_blocks=$(printf '%s' "$output" | as_blocks)
  if [ "$linux_exit" != 0 ] || [ "$wine_exit" != 0 ]; then
    echo "not compared ($linux_exit on Linux, $wine_exit under Wine): $file"
    continue
  fi
  compared=$((compared + 1))
  # A signature one build accepts and the other rejects leaves one side with fewer blocks.
  if all_within "$linux_blocks" "$wine_blocks" || all_within "$wine_blocks" "$linux_blocks"; then
    echo "same chains: $file"
  else
    differing=$((differing + 1))
    printf 'DIFFERENT chains: %s\n  Linux: %s\n  Wine:  %s\n' "$file" "$linux_blocks" "$wine_blocks"
  fi
done < "$corpus/expected.tsv"

echo "$rows files, $compared accepted by both, $differing with different chains"
[ "$compared" -gt 0 ] && [ "$differing" -eq 0 ]
