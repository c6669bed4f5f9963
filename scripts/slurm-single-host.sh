#!/usr/bin/env bash
# A private Slurm cluster on this one machine, to try the panel's cluster runs without a
# real cluster: munged, slurmctld and one slurmd per simulated node, every file (the
# configuration, the munge key and socket, state, logs, pid files) in one folder.
#
# Usage:
#   slurm-single-host.sh start DIR [--nodes N] [--cpus C] [--partition NAME] [--user NAME]
#   slurm-single-host.sh stop DIR
#
# `start` creates DIR when needed, starts the daemons, waits (at most 60 s) until every
# node answers, and prints the line that points Slurm's commands at this cluster:
#   export SLURM_CONF=DIR/slurm.conf
# `stop` cancels every job of the cluster and ends its daemons. Run both as root: slurmd
# starts the jobs as their users. Needs Debian's slurm-wlm (slurmctld, slurmd and the
# client commands) and munge.
#
# Without --user only root can use the cluster: DIR's munge socket lies in a folder only
# root may enter. `--user NAME` lets that user submit to it as well (sbatch, srun, squeue,
# and the panel run as that user): DIR and the socket's folder go to NAME's group, which
# may enter and read but not write them, and slurm.conf is readable. The munge key stays
# in a folder of root's alone; jobs run as the user who submitted them.
set -euo pipefail

usage() {
  echo "usage: $0 start DIR [--nodes N] [--cpus C] [--partition NAME] [--user NAME] | stop DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
action=$1
dir=$2
shift 2
nodes=1
cpus=$(nproc)
partition=main
user=
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --nodes) nodes=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --partition) partition=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    *) usage ;;
  esac
done
case "$nodes$cpus" in *[!0-9]*) usage ;; esac
case "$partition" in "" | *[!A-Za-z0-9_-]*) usage ;; esac
group=
if [ -n "$user" ]; then
  case "$user" in -*) usage ;; esac
  group=$(id -g -- "$user" 2>/dev/null) || { echo "$user: no such user" >&2; exit 1; }
fi

# Every command of Slurm's below is bounded: a daemon that does not answer must not hold
# the script.
bounded() { timeout --kill-after=2 "$@"; }

pid_of() { [ -s "$1" ] && cat "$1" 2>/dev/null || true; }

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

# Ends the process in the pid file, and waits (at most 10 s) until it is gone.
end_daemon() {
  local pid
  pid=$(pid_of "$1")
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    alive "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  [ -d "$dir" ] || { echo "$dir: no such folder" >&2; exit 1; }
  dir=$(cd "$dir" && pwd)
  if [ -f "$dir/slurm.conf" ]; then
    SLURM_CONF=$dir/slurm.conf bounded 5 scancel --quiet --full --partition "$(cat "$dir/partition" 2>/dev/null || echo main)" 2>/dev/null || true
  fi
  for pidfile in "$dir"/run/slurmd-*.pid; do
    [ -e "$pidfile" ] && end_daemon "$pidfile"
  done
  end_daemon "$dir/run/slurmctld.pid"
  end_daemon "$dir/run/munged.pid"
  echo "stopped the cluster in $dir"
}

# A TCP port nobody uses, below the kernel's range of ports for outgoing connections (which
# may take any port in it at any time), and taken by no other cluster this script starts on
# the machine: clusters started at the same moment (tests run in parallel) note their ports
# under a lock in one list, whose entries lapse after an hour.
in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk -v p=":$hex" '$2 ~ p"$" {found=1} END {exit !found}'
}
ports_taken=${TMPDIR:-/tmp}/orvalis-slurm-ports
free_port() {
  local port now low high
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
  high=$((low - 1))
  low=$((high - 12000))
  [ "$low" -ge 1024 ] || low=1024
  now=$(date +%s)
  exec 8>>"$ports_taken"
  flock 8
  awk -v now="$now" '$2 + 3600 > now' "$ports_taken" >"$ports_taken.new" 2>/dev/null || true
  for _ in $(seq 200); do
    port=$((low + RANDOM % (high - low + 1)))
    if ! in_use "$port" && ! grep -q "^$port " "$ports_taken.new"; then
      echo "$port $now" >>"$ports_taken.new"
      cat "$ports_taken.new" >"$ports_taken"
      rm -f "$ports_taken.new"
      flock -u 8
      exec 8>&-
      echo "$port"
      return
    fi
  done
  rm -f "$ports_taken.new"
  flock -u 8
  exec 8>&-
  echo "no free port found" >&2
  exit 1
}

write_conf() {
  local host ctld_port
  host=$(hostname -s)
  ctld_port=$(free_port)
  cat >"$dir/slurm.conf" <<EOF
# A private single-host cluster, written by slurm-single-host.sh.
ClusterName=orvalis
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/socket/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
# No systemd, no cgroups: processes are tracked by their parents, tasks bound by affinity.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# Jobs start as soon as they are submitted, not a few seconds later.
SchedulerParameters=batch_sched_delay=0
# Nodes may declare more CPUs than the machine has.
SlurmdParameters=config_overrides
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
EOF
  local names=()
  for i in $(seq "$nodes"); do
    names+=("node$i")
    echo "NodeName=node$i NodeHostname=$host NodeAddr=127.0.0.1 Port=$(free_port) CPUs=$cpus State=UNKNOWN" >>"$dir/slurm.conf"
  done
  local list
  list=$(IFS=,; echo "${names[*]}")
  echo "PartitionName=$partition Nodes=$list Default=YES MaxTime=INFINITE State=UP" >>"$dir/slurm.conf"
  echo "$partition" >"$dir/partition"
  printf '%s\n' "${names[@]}" >"$dir/nodes"
}

# Waits until the condition holds, at most `limit` tenths of a second.
wait_until() {
  local limit=$1
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

controller_up() { SLURM_CONF=$dir/slurm.conf bounded 3 scontrol ping 2>/dev/null | grep -q 'is UP'; }

nodes_idle() {
  local states
  states=$(SLURM_CONF=$dir/slurm.conf bounded 3 sinfo --noheader --node="$(paste -sd, "$dir/nodes")" -o '%t' 2>/dev/null) || return 1
  [ -n "$states" ] && ! grep -qv '^idle$' <<<"$states"
}

fail() {
  echo "$1; the logs are in $dir/log" >&2
  tail -n 5 "$dir"/log/*.log >&2 2>/dev/null || true
  stop >/dev/null 2>&1 || true
  exit 1
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if alive "$(pid_of "$dir/run/slurmctld.pid")"; then
    echo "a cluster already runs in $dir" >&2
    exit 1
  fi
  rm -rf "$dir/run" "$dir/state" "$dir/spool" "$dir/socket"
  mkdir -p "$dir/munge" "$dir/socket" "$dir/run" "$dir/state" "$dir/spool" "$dir/log"
  chmod 700 "$dir/munge" "$dir/socket"
  [ -f "$dir/munge/munge.key" ] || mungekey --create --keyfile="$dir/munge/munge.key"
  chmod 400 "$dir/munge/munge.key"
  write_conf
  chmod 644 "$dir/slurm.conf"
  if [ -n "$user" ]; then
    # The user's group may enter DIR and the socket's folder, and read them; nobody but
    # root may write there, so no one else can put a socket of their own in munge's place.
    chown "root:$group" "$dir" "$dir/socket"
    chmod 750 "$dir" "$dir/socket"
  fi

  # --force: the folder may lie under a world-writable /tmp, which munged distrusts.
  munged --force --socket="$dir/socket/munge.socket" --key-file="$dir/munge/munge.key" \
    --pid-file="$dir/run/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/munge.seed" || fail "munged did not start"
  wait_until 50 test -S "$dir/socket/munge.socket" || fail "munged made no socket"

  export SLURM_CONF=$dir/slurm.conf
  slurmctld -i || fail "slurmctld did not start"
  wait_until 300 controller_up || fail "slurmctld did not answer"
  while read -r node; do
    slurmd -N "$node" || fail "slurmd $node did not start"
  done <"$dir/nodes"
  wait_until 600 nodes_idle || fail "the nodes did not come up"
  echo "export SLURM_CONF=$dir/slurm.conf"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
