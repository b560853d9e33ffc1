#!/usr/bin/env bash
# Compares the links each family of the platform (and Foundation) declares in CMake with the
# symbols its built code really takes from the others, and fails on a call that no declared
# link covers or on a cycle. Prints the graph the symbols show.
# Usage: scripts/check-links.sh [BUILD_DIR]   (default: build/release)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build/release}
GRAPH=$BUILD/link-graph.txt
[ -f "$GRAPH" ] || { echo "no $GRAPH: configure and build $BUILD first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each node's strong definitions and its undefined symbols. Weak definitions (inline functions,
# templates) are in every library that uses them and prove no edge.
while IFS='|' read -r node declared files; do
  for f in $files; do [ -f "$f" ] || { echo "$node: $f is not built" >&2; exit 1; }; done
  # shellcheck disable=SC2086
  nm -P $files 2>/dev/null | awk -v node="$node" -v defs="$work/defs" -v undefs="$work/$node.undef" '
    NF >= 2 && $2 ~ /^[TDBRCGS]$/ { print $1, node >> defs }
    NF >= 2 && $2 == "U" { print $1 >> undefs }'
  echo "$node $declared" >> "$work/declared"
done < "$GRAPH"

# Where each symbol is defined; then each node's real edges.
sort -u "$work/defs" > "$work/defs.sorted"
: > "$work/edges"
while read -r node _; do
  [ -f "$work/$node.undef" ] || continue
  sort -u "$work/$node.undef" | join - "$work/defs.sorted" |
    awk -v node="$node" '$2 != node { print node, $2, $1 }' >> "$work/edges"
done < "$work/declared"

status=0
echo "Link graph (a -> b: a calls b; from the symbols of the built libraries):"
while read -r node declared; do
  used=$(awk -v n="$node" '$1 == n { print $2 }' "$work/edges" | sort -u | tr '\n' ' ')
  unused=""
  for to in $declared; do [[ " $used " == *" $to "* ]] || unused+="$to "; done
  printf '  %-20s -> %s%s\n' "$node" "${used:-(nothing) }" "${unused:+ (also declared: ${unused% })}"
  for to in $used; do
    if ! [[ " $declared " == *" $to "* ]]; then
      echo "  UNDECLARED: $node calls $to, but does not link it; for example:"
      awk -v n="$node" -v t="$to" '$1 == n && $2 == t { print $3 }' "$work/edges" | head -3 | c++filt |
        sed 's/^/      /'
      status=1
    fi
  done
done < "$work/declared"

# A cycle among the declared links or the real calls: tsort names the nodes on it.
{ awk '{ for (i = 2; i <= NF; ++i) print $1, $i }' "$work/declared"; awk '{ print $1, $2 }' "$work/edges"; } |
  sort -u > "$work/pairs"
if ! tsort "$work/pairs" > /dev/null 2> "$work/tsort"; then
  echo "  CYCLE:"
  sed 's/^/    /' "$work/tsort"
  status=1
fi
[ $status -eq 0 ] && echo "The families form a graph without cycles, and every call is a declared link."
exit $status
