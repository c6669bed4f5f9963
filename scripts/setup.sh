#!/usr/bin/env bash
# Installs the Debian packages Orvalis 2.0 needs.
# Usage: scripts/setup.sh [--test] [--bench] [--package]
#   (none)   what building and running the program need
#   --test   also the tests' and fuzz runs' tools: GoogleTest, libvterm, clang with its
#            libFuzzer runtime, and the programs the harness tests run beside the panel
#   --bench  also the benchmarks' tools: Google Benchmark, libvterm, valgrind and the
#            programs measured as references
#   --package  also the Debian packaging tools `make deb` uses: debhelper, devscripts, lintian
# Quiet and quick when everything is already there; runs `apt-get update`
# only when something has to be installed.
set -euo pipefail

# Building and running.
build_packages=(
  build-essential g++ make cmake pkg-config
  libncurses-dev
  libstb-dev libchafa-dev libglib2.0-dev
)
# The picture libraries are opened when a picture is first shown, so the program file
# does not name them: their run-time packages are listed here (and in the package's Depends).
run_packages=(
  povray povray-includes
  libchafa0 libstb0
)
# make test: unit, terminal and fuzz runs.
test_packages=(
  libgtest-dev libgmock-dev googletest
  libvterm-dev
  clang libclang-rt-dev
  dialog nano
  tmux
  slurm-wlm munge
)
# make bench: the benchmarks and the programs they measure beside the panel.
bench_packages=(
  libbenchmark-dev
  libvterm-dev
  valgrind
  dialog nano whiptail
  chafa
)

# make deb: building and checking the Debian package.
package_packages=(
  debhelper devscripts lintian
)

packages=("${build_packages[@]}" "${run_packages[@]}")
with_test=0
for arg in "$@"; do
  case "$arg" in
    --test) with_test=1; packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    --package) packages+=("${package_packages[@]}") ;;
    *) echo "usage: $0 [--test] [--bench] [--package]" >&2; exit 2 ;;
  esac
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

missing=()
for pkg in "${packages[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done

# libFuzzer lives in the compiler-rt package of the clang version that is
# actually the default; name it explicitly once clang is known.
add_fuzzer_runtime() {
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)
  if [[ -n "$major" ]] && ! installed "libclang-rt-$major-dev"; then
    missing+=("libclang-rt-$major-dev")
  fi
}
[[ $with_test -eq 1 ]] && command -v clang >/dev/null && add_fuzzer_runtime

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# A clang installed just now may want a versioned runtime not yet named.
if [[ $with_test -eq 1 ]] && command -v clang >/dev/null; then
  missing=()
  add_fuzzer_runtime
  if [[ ${#missing[@]} -gt 0 ]]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi
