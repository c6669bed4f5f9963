#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests) against the package installed on this
# machine, with autopkgtest's `null` virtualisation server: the package is built from a copy
# of the tree (scripts/build-deb.sh, source package included), installed with the tests'
# dependencies by apt, and each test runs the installed /usr/bin/orvalis2. Afterwards the
# package is removed again if it was not installed before. Needs root (apt installs) and
# autopkgtest (scripts/setup.sh --package).
# Usage: scripts/autopkgtest.sh [OUTDIR]   (default build/deb, where the package is left)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build/deb}
command -v autopkgtest >/dev/null || {
  echo "autopkgtest: not installed: run scripts/setup.sh --package" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || { echo "autopkgtest: the null server installs packages: run as root" >&2; exit 1; }

"$top/scripts/build-deb.sh" "$out"
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
out=$(cd "$out" && pwd)

rm -rf "$out/autopkgtest"
was_installed=0
dpkg-query -W -f='${Status}' orvalis2 2>/dev/null | grep -q 'ok installed' && was_installed=1
status=0
autopkgtest --output-dir "$out/autopkgtest" \
  "$out/orvalis2_${version}_${arch}.deb" "$out/orvalis2_${version}.dsc" -- null || status=$?
if [[ $was_installed -eq 0 ]]; then
  dpkg --purge orvalis2 >/dev/null || true
fi
[[ $status -eq 0 ]] && echo "autopkgtest: every test passed; the log is in $out/autopkgtest/log"
exit "$status"
