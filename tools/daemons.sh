#!/usr/bin/env bash
# The system services of a desktop that the program and its tests meet: the system D-Bus,
# udevd (it sees every new block device, probes it and keeps its database), polkitd and
# udisksd. On a machine without an init system to start them (a container, a CI runner),
#
#   tools/daemons.sh [start]   starts each one that does not run yet, installing what is
#                              missing first; once they all answer it exits 0
#   tools/daemons.sh stop      stops the ones this script started, and nothing else
#   tools/daemons.sh status    says which ones answer
#
# Idempotent and quiet: a second start with everything running prints nothing. Needs root
# (the services run as root and drop what they do not need). The process ids of what it
# started are kept in /run/kov-udisk-daemons.
set -euo pipefail

state=/run/kov-udisk-daemons
packages=(dbus-daemon dbus-bin udev polkitd udisks2)

say() { echo "daemons: $*" >&2; }
die() { say "$*"; exit 1; }

first() {  # the first of the given paths that is executable
  local p
  for p in "$@"; do [[ -x "$p" ]] && { echo "$p"; return 0; }; done
  return 1
}

install_missing() {
  local missing=() p status
  for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another installation may hold the package lock for a while: wait for it.
  apt-get -o DPkg::Lock::Timeout=900 update -qq >/dev/null
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null 2>"$state/install.log" || { cat "$state/install.log" >&2; die "installation failed"; }
}

# --- what answers ---------------------------------------------------------------------------

bus_answers() {
  [[ -S /run/dbus/system_bus_socket ]] &&
    timeout 5 dbus-send --system --dest=org.freedesktop.DBus --type=method_call --print-reply \
      /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

name_owned() {
  timeout 5 dbus-send --system --dest=org.freedesktop.DBus --type=method_call --print-reply \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null |
    grep -q 'boolean true'
}

udevd_answers() { [[ -S /run/udev/control ]] && timeout 5 udevadm control --ping >/dev/null 2>&1; }
polkitd_answers() { name_owned org.freedesktop.PolicyKit1; }
udisksd_answers() { name_owned org.freedesktop.UDisks2; }

# --- starting -------------------------------------------------------------------------------

# Runs a service in the background in a session of its own, output to a log, and records
# its process id under a name.
launch() {
  local name=$1
  shift
  setsid "$@" </dev/null >"$state/$name.log" 2>&1 &
  echo $! >"$state/$name.pid"
}

wait_for() {  # wait_for NAME CHECK: up to 30 s for CHECK to succeed
  local name=$1 check=$2 i
  for ((i = 0; i < 300; ++i)); do
    "$check" && return 0
    if [[ -f "$state/$name.pid" ]] && ! kill -0 "$(cat "$state/$name.pid")" 2>/dev/null; then
      cat "$state/$name.log" >&2 2>/dev/null || true
      die "$name exited at start"
    fi
    sleep 0.1
  done
  cat "$state/$name.log" >&2 2>/dev/null || true
  die "$name does not answer"
}

start_bus() {
  bus_answers && return 0
  # A socket or pid file left by a bus that is gone would stop a new one.
  rm -f /run/dbus/system_bus_socket /run/dbus/pid
  mkdir -p /run/dbus
  launch dbus dbus-daemon --system --nofork --nopidfile
  wait_for dbus bus_answers
}

start_udevd() {
  udevd_answers && return 0
  local udevd
  udevd=$(first /usr/lib/systemd/systemd-udevd /lib/systemd/systemd-udevd) || die "no systemd-udevd"
  launch udevd "$udevd"
  wait_for udevd udevd_answers
  # Replay the devices that were there before it, as at boot, and let it finish with them.
  udevadm trigger --type=subsystems --action=add >/dev/null 2>&1 || true
  udevadm trigger --type=devices --action=add >/dev/null 2>&1 || true
  udevadm settle --timeout=120 >/dev/null 2>&1 || say "udevd did not settle within 120 s"
}

start_polkitd() {
  polkitd_answers && return 0
  local polkitd
  polkitd=$(first /usr/lib/polkit-1/polkitd /usr/libexec/polkitd) || die "no polkitd"
  launch polkitd "$polkitd" --no-debug
  wait_for polkitd polkitd_answers
}

start_udisksd() {
  udisksd_answers && return 0
  local udisksd
  udisksd=$(first /usr/libexec/udisks2/udisksd /usr/lib/udisks2/udisksd) || die "no udisksd"
  launch udisksd "$udisksd" --no-debug
  wait_for udisksd udisksd_answers
  # It looks at every block device when it starts; the devices it then changes settle too.
  udevadm settle --timeout=120 >/dev/null 2>&1 || true
}

# --- stopping -------------------------------------------------------------------------------

stop_one() {
  local name=$1 pid i
  [[ -f "$state/$name.pid" ]] || return 0
  pid=$(cat "$state/$name.pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; ++i)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$state/$name.pid"
}

# --------------------------------------------------------------------------------------------

[[ $(id -u) -eq 0 ]] || die "needs root"
mkdir -p "$state"
case "${1:-start}" in
  start)
    install_missing
    start_bus
    start_udevd
    start_polkitd
    start_udisksd
    ;;
  stop)
    # Newest first: the services that use the bus go before it.
    for name in udisksd polkitd udevd dbus; do stop_one "$name"; done
    # What a stopped service leaves would tell programs that it still runs.
    if [[ -S /run/udev/control ]] && ! udevd_answers; then rm -f /run/udev/control; fi
    if [[ -S /run/dbus/system_bus_socket ]] && ! bus_answers; then rm -f /run/dbus/system_bus_socket; fi
    ;;
  status)
    for name in bus udevd polkitd udisksd; do
      if "${name}_answers"; then echo "$name: running"; else echo "$name: not running"; fi
    done
    ;;
  *)
    die "usage: $0 [start|stop|status]"
    ;;
esac
