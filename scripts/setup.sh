#!/usr/bin/env bash
# Installs the Debian packages Orvalis 2.0 needs to build, test and run.
# Usage: scripts/setup.sh [--bench]
#   --bench  kept for the benchmarks' sake; dialog and nano, which both the harness
#            tests and the benchmarks run, are always installed.
# Quiet and quick when everything is already there; runs `apt-get update`
# only when something has to be installed.
set -euo pipefail

packages=(
  build-essential g++ make cmake pkg-config
  libncurses-dev
  libgtest-dev libgmock-dev googletest
  libvterm-dev
  libbenchmark-dev
  clang libclang-rt-dev
  povray povray-includes
  dialog nano
  tmux
)

for arg in "$@"; do
  case "$arg" in
    --bench) ;;
    *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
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
command -v clang >/dev/null && add_fuzzer_runtime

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
if command -v clang >/dev/null; then
  missing=()
  add_fuzzer_runtime
  if [[ ${#missing[@]} -gt 0 ]]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi
