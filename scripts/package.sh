#!/usr/bin/env bash
# Builds what users install, into dist/: the Debian package (linux), and the Windows installer
# package with a zip per architecture for deployment beside a program (windows); then SHA256SUMS
# over everything in dist/.
#
#   ./scripts/package.sh              # both
#   ./scripts/package.sh linux        # the Debian package only
#   ./scripts/package.sh windows      # the Windows release only
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
DIST="$ROOT/dist"
mkdir -p "$DIST"
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(linux windows)
for part in "${parts[@]}"; do
  case $part in
    linux|windows) "$ROOT/scripts/package-$part.sh" ;;
    *) echo "package.sh: unknown part '$part' (linux, windows)" >&2; exit 2 ;;
  esac
done
(cd "$DIST" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs -r sha256sum >SHA256SUMS)
echo "dist/: $(cd "$DIST" && ls | tr '\n' ' ')"
