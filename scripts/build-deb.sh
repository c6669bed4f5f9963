#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree, so nothing dpkg-buildpackage writes
# (it leaves its results in the parent folder, and debian/ fills with build state) lands
# in the working tree.
# Usage: scripts/build-deb.sh [--binary-only] [--lintian] OUTDIR
#   OUTDIR         where the copy is made and the package files are left
#                  (orvalis2_<version>_<arch>.deb, .changes, .buildinfo, and with the
#                  source the .dsc and .tar.xz)
#   --binary-only  build the .deb alone (dpkg-buildpackage -b), not the source package
#   --lintian      check the results with lintian afterwards; fails on any error
# JOBS sets the parallel build jobs (default: the number of processors, at most 6).
set -euo pipefail

binary_only=0
run_lintian=0
out=
for arg in "$@"; do
  case "$arg" in
    --binary-only) binary_only=1 ;;
    --lintian) run_lintian=1 ;;
    -*) echo "usage: $0 [--binary-only] [--lintian] OUTDIR" >&2; exit 2 ;;
    *) out=$arg ;;
  esac
done
[[ -n "$out" ]] || { echo "usage: $0 [--binary-only] [--lintian] OUTDIR" >&2; exit 2; }

top=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-buildpackage dpkg-parsechangelog dh; do
  command -v "$tool" >/dev/null || {
    echo "build-deb: $tool is missing: run scripts/setup.sh --package" >&2; exit 1; }
done
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
jobs=${JOBS:-$(nproc)}
[[ $jobs -gt 6 ]] && jobs=6

mkdir -p "$out"
out=$(cd "$out" && pwd)
src="$out/orvalis2-$version"
rm -rf "$src"
mkdir -p "$src"
# The tree as it stands, edits included, but nothing git ignores (build/, demo-run/).
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard \
     | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh \
     | tar --null -T - -cf -) | tar -C "$src" -xf -
else
  (cd "$top" && tar --exclude=./build --exclude=./demo-run -cf - .) | tar -C "$src" -xf -
fi
rm -f "$out"/orvalis2_"$version"*

build=(dpkg-buildpackage -us -uc)
[[ $binary_only -eq 1 ]] && build+=(-b)
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
   "${build[@]}")

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$out/orvalis2_${version}_${arch}.deb"
[[ -f "$deb" ]] || { echo "build-deb: $deb was not made" >&2; exit 1; }

if [[ $run_lintian -eq 1 ]]; then
  command -v lintian >/dev/null || {
    echo "build-deb: lintian is missing: run scripts/setup.sh --package" >&2; exit 1; }
  # The .changes names the source package too, unless --binary-only. Errors fail the
  # build; warnings and the rest are shown, with their explanations.
  lintian --fail-on error --info --display-info --pedantic \
    "$out/orvalis2_${version}_${arch}.changes"
fi
echo "build-deb: $deb"
