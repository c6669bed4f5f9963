#!/usr/bin/env bash
# Builds the Debian package into OUTDIR and unpacks it into OUTDIR/root, for the package
# tests. Exits 77 (ctest's skip) when the packaging tools are not installed, and leaves the
# reason in OUTDIR/skipped for the tests to report.
# Usage: tests/package/build_package.sh SOURCE_DIR OUTDIR
set -euo pipefail
src=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
for tool in dpkg-buildpackage dh dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (scripts/setup.sh --package installs the packaging tools)" \
      | tee "$out/skipped"
    exit 77
  fi
done
JOBS=${JOBS:-4} "$src/scripts/build-deb.sh" --binary-only "$out"
deb=$(ls "$out"/orvalis2_*.deb)
dpkg-deb -x "$deb" "$out/root"
echo "unpacked $deb into $out/root"
