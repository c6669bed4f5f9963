#!/usr/bin/env bash
# Installs the Debian packages Orvalis 2.0 needs.
# Usage: scripts/setup.sh [--test] [--bench] [--package]
#   (none)   what building and running the program need
#   --test   also the tests' and fuzz runs' tools: clang-format 14, GoogleTest, libvterm,
#            clang with its libFuzzer runtime, and the programs the tests run beside the panel
#   --bench  also the benchmarks' tools: Google Benchmark, libvterm, valgrind and the
#            programs measured as references
#   --package  also the Debian packaging tools `make deb` uses: debhelper, devscripts, lintian,
#            and autopkgtest (with python3-debian), which runs the package's tests installed
# Quiet and quick when everything is already there; runs `apt-get update`
# only when something has to be installed. When another package manager holds
# the lock, it says so and waits (ORVALIS_APT_LOCK_WAIT seconds, default 600).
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
# make test: the format check, unit, terminal and fuzz runs, and the programs the
# tests start beside the panel (pgrep from procps, setpriv from util-linux, ffmpeg and
# ffprobe for the animation's video).
test_packages=(
  clang-format-14
  libgtest-dev libgmock-dev googletest
  libvterm-dev
  clang libclang-rt-dev
  dialog nano
  tmux
  slurm-wlm munge
  procps util-linux
  ffmpeg
)
# make bench: the benchmarks and the programs they measure beside the panel.
bench_packages=(
  libbenchmark-dev
  libvterm-dev
  valgrind
  dialog nano whiptail
  chafa
  # Debian's sample scenes the farm benchmark renders, and the farm's cluster.
  povray-examples
  slurm-wlm munge
)

# make deb: building and checking the Debian package.
package_packages=(
  debhelper devscripts lintian
  autopkgtest python3-debian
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

export DEBIAN_FRONTEND=noninteractive
# How long to wait for another package manager (apt, unattended-upgrades, a
# second setup) to let go of its lock before giving up.
lock_wait_s=${ORVALIS_APT_LOCK_WAIT:-600}
retry_s=5
log=$(mktemp "${TMPDIR:-/tmp}/orvalis-setup.XXXXXX")
trap 'rm -f "$log"' EXIT

fail() {
  echo "setup: $1 failed (exit status $2); apt-get said:" >&2
  tail -n 20 "$log" | sed 's/^/  /' >&2
  echo "setup: nothing was changed for the packages still missing: ${missing[*]}" >&2
  exit 1
}

# `apt-get update` does not honour DPkg::Lock::Timeout, so it is tried again while
# another apt holds the package lists' lock, and only that failure is retried.
apt_update() {
  local waited=0 status
  for (( ; ; )); do
    status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$log" 2>&1 || status=$?
    [[ $status -eq 0 ]] && return 0
    grep -q 'Could not get lock\|Unable to lock' "$log" || fail "apt-get update" "$status"
    if [[ $waited -ge $lock_wait_s ]]; then
      echo "setup: another package manager still holds its lock after ${lock_wait_s} s:" >&2
      fail "apt-get update" "$status"
    fi
    [[ $waited -eq 0 ]] && echo "setup: another package manager holds its lock" \
      "($(grep -o 'held by process [0-9]* ([^)]*)' "$log" | head -n1 || true));" \
      "waiting up to ${lock_wait_s} s for it to finish..." >&2
    sleep "$retry_s"
    waited=$((waited + retry_s))
  done
}

# `install` waits for the dpkg lock by itself, for at most lock_wait_s.
apt_install() {
  local status=0
  echo "setup: installing $*"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends -o "DPkg::Lock::Timeout=$lock_wait_s" "$@" \
    >"$log" 2>&1 &
  local pid=$!
  # apt notes its waiting in the log (with -q, not -qq): tell the user what holds things up.
  local told=0
  while kill -0 "$pid" 2>/dev/null; do
    if [[ $told -eq 0 ]] && grep -q 'Waiting for cache lock\|Could not get lock' "$log"; then
      echo "setup: waiting up to ${lock_wait_s} s for another package manager to finish" \
        "($(grep -o 'held by process [0-9]* ([^)]*)' "$log" | head -n1 || true))..." >&2
      told=1
    fi
    sleep 1
  done
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || fail "apt-get install $*" "$status"
}

echo "setup: updating the package lists to install ${missing[*]}"
apt_update
apt_install "${missing[@]}"

# A clang installed just now may want a versioned runtime not yet named.
if [[ $with_test -eq 1 ]] && command -v clang >/dev/null; then
  missing=()
  add_fuzzer_runtime
  if [[ ${#missing[@]} -gt 0 ]]; then
    apt_install "${missing[@]}"
  fi
fi
