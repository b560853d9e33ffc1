#!/usr/bin/env bash
# check-exports.sh LIBRARY VERSION_SCRIPT [HEADER_FOLDER]
# The symbols LIBRARY exports (nm -D --defined-only) are exactly the global names of its
# version script; with HEADER_FOLDER, those names are exactly the functions its headers
# declare PLATFORM_API, so that nothing undocumented is exported and nothing documented is lost.
set -euo pipefail
library=$1 script=$2 headers=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The names between "global:" and "local:", comments and punctuation dropped.
sed 's|/\*.*\*/||; s|#.*||' "$script" | tr -s ' \t;' '\n' |
  awk '/^global:$/ { on = 1; next } /^local:$/ { on = 0 } on && /^[A-Za-z_][A-Za-z0-9_]*$/' | sort -u >"$work/listed"
[ -s "$work/listed" ] || { echo "$script lists no name" >&2; exit 1; }
# Symbol versions (name@@NODE) compare by name; the version nodes themselves are no symbols.
nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u >"$work/exported"

status=0
if ! diff -u "$work/listed" "$work/exported" >"$work/diff"; then
  echo "$(basename "$library") exports other symbols than $(basename "$script") lists (+ exported, - listed only):" >&2
  grep '^[+-][^+-]' "$work/diff" | c++filt | head -40 >&2
  status=1
fi
if [ -n "$headers" ]; then
  grep -rh 'PLATFORM_API' "$headers" | grep -v '^ *# *define' |
    grep -oE 'PLATFORM_API[^;(]*\b[A-Za-z_][A-Za-z0-9_]* *\(' |
    sed -E 's/.*\b([A-Za-z_][A-Za-z0-9_]*) *\($/\1/' | sort -u >"$work/declared"
  if ! diff -u "$work/declared" "$work/listed" >"$work/diff"; then
    echo "$(basename "$script") and the PLATFORM_API declarations of $headers differ (+ listed, - declared only):" >&2
    grep '^[+-][^+-]' "$work/diff" >&2
    status=1
  fi
fi
[ $status -ne 0 ] || echo "$(basename "$library"): $(wc -l <"$work/exported") symbols, as listed"
exit $status
