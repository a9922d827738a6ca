#!/usr/bin/env bash
# Benchmark: kov-udisk-check against f3probe on simulated flash drives that the kernel sees as
# real block devices (fakedrive over FUSE, a loop device over its disk.img).
#
#   sudo tools/bench/compare_f3.sh [BUILD_DIR]        (default BUILD_DIR: ./build)
#
# Builds nothing: it needs BUILD_DIR/bin/kov-udisk-check and BUILD_DIR/bin/fakedrive, root,
# /dev/fuse and losetup; f3probe (Debian package f3) is run where installed.
#
# Every drive is first formatted once (FAT32, as sticks are sold) into a template backing
# file; each tool then gets a fresh sparse copy of it, so f3probe's destructive probe and the
# check see the same drive. The device model adds to every request a fixed latency plus its
# transfer time at the profile's rates:
#   usb2 (default): 250 us per command, 30 MiB/s read, 10 MiB/s write: a USB 2.0 stick of the
#                   kind counterfeits are sold as (bulk-only transport round trip of a few
#                   125 us microframes; cheap flash writes far slower than it reads)
#   usb3:           150 us per command, 100 MiB/s read, 30 MiB/s write: a plain USB 3 stick
# Both are generous to small random writes, which real sticks serve far slower than the
# per-command figure says: that favours the check (many 4 KiB writes), not f3probe (large
# sequential writes).
#
# Figures per run: the requests and bytes fakedrive served (attach and detach included: the
# kernel sends one sync when a loop device is attached), the wall time of the tool, its CPU
# time (user+sys, from bash `times`) and the drive's busy time (the modelled time fakedrive
# spent serving requests). The check runs KOV_RUNS times in a row on one copy of the drive
# and its figures are the means: one run takes well under a second, and the kernel only
# splits CPU time into user and sys by sampling, so one run's split is mostly noise (the
# sum is exact). "data intact" says the drive's bytes were the same after the runs as before.
#
# Rows named "+SIZE" are drives with a controller cache of that size over their missing cells
# (fakedrive serves the newest lost writes back from it): "limbo" keeps any write, "small" only
# requests of at most 64 KiB, "nozero" ignores writes whose bytes are all zero; "top" drives
# keep their real memory at the top of the address space, the missing part below it. The
# check's peak memory (maximum resident set, from GNU time where installed) is in the notes.
#
# Environment: PROFILE=usb2|usb3, F3_TIMEOUT=seconds (default 900; a probe cut off there is
# reported as such), F3=0 to leave f3probe out, KOV_RUNS (default 5), DEVICES="name:model ..."
# to pick drives, KEEP=1 to keep the work folder.
set -euo pipefail

BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" 2>/dev/null && pwd) || { echo "no $BUILD/bin" >&2; exit 2; }
CHECK=$BIN/kov-udisk-check
FAKEDRIVE=$BIN/fakedrive
PROFILE=${PROFILE:-usb2}
F3_TIMEOUT=${F3_TIMEOUT:-900}
KOV_RUNS=${KOV_RUNS:-5}
KOV_ARGS=${KOV_ARGS:-}  # more checker options, e.g. "--cache-limit 64M"
DEVICES=${DEVICES:-"sound-16G:reported=16G wrap-16G/1G:reported=16G,real=1G,module=1G wrap-16G/4G:reported=16G,real=4G,module=4G limbo-8G/2G:reported=8G,real=2G limbo-8G/1G+1M:reported=8G,real=1G,cache=1M limbo-8G/1G+24M:reported=8G,real=1G,cache=24M limbo-8G/1G+60M:reported=8G,real=1G,cache=60M small-1G/256M+4M:reported=1G,real=256M,cache=4M,cache_max_io=64K small-1G/256M+64M:reported=1G,real=256M,cache=64M,cache_max_io=64K nozero-1G/256M+64M:reported=1G,real=256M,cache=64M,cache_skip=zero top-1G/256M+1M:reported=1G,real=256M,real_at=end,cache=1M top-1G/256M:reported=1G,real=256M,real_at=end"}

case $PROFILE in
  usb2) LATENCY=250us READ_RATE=30M WRITE_RATE=10M ;;
  usb3) LATENCY=150us READ_RATE=100M WRITE_RATE=30M ;;
  *) echo "PROFILE is usb2 or usb3" >&2; exit 2 ;;
esac

[[ $(id -u) -eq 0 ]] || { echo "needs root (loop devices, FUSE)" >&2; exit 2; }
[[ -c /dev/fuse ]] || { echo "no /dev/fuse" >&2; exit 2; }
for b in "$CHECK" "$FAKEDRIVE"; do
  [[ -x $b ]] || { echo "missing $b: build it first" >&2; exit 2; }
done
HAVE_F3=0
[[ ${F3:-1} != 0 ]] && command -v f3probe >/dev/null 2>&1 && HAVE_F3=1

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kov-bench-XXXXXX")
MNT=$WORK/mnt
mkdir -p "$MNT"
DRIVE_PID=""
LOOP=""

stop_drive() {
  if [[ -n $LOOP ]]; then
    losetup -d "$LOOP" 2>/dev/null || true
    LOOP=""
  fi
  if [[ -n $DRIVE_PID ]]; then
    # The loop device lets go of disk.img a moment after its detach.
    for _ in $(seq 100); do
      umount "$MNT" 2>/dev/null && break
      mountpoint -q "$MNT" || break
      sleep 0.05
    done
    mountpoint -q "$MNT" && umount -l "$MNT"
    wait "$DRIVE_PID" 2>/dev/null || true
    DRIVE_PID=""
  fi
}

cleanup() {
  stop_drive
  if [[ ${KEEP:-0} == 1 ]]; then echo "work folder kept: $WORK" >&2; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# start_drive MODEL BACKING STATS [fakedrive options...]: sets LOOP.
start_drive() {
  local model=$1 backing=$2 stats=$3
  shift 3
  "$FAKEDRIVE" -f --model "$model" --backing "$backing" --stats "$stats" "$@" "$MNT" \
    2>"$WORK/fakedrive.log" &
  DRIVE_PID=$!
  # Ready when the mount is there; fakedrive exiting first is a failure.
  for _ in $(seq 200); do
    mountpoint -q "$MNT" && break
    kill -0 "$DRIVE_PID" 2>/dev/null || { cat "$WORK/fakedrive.log" >&2; exit 1; }
    sleep 0.05
  done
  mountpoint -q "$MNT" || { echo "fakedrive did not mount" >&2; exit 1; }
  # Direct I/O from the loop device to disk.img where the kernel allows it; otherwise a
  # buffered loop device, which the tools' O_DIRECT opens still pass (the "loop dio" note).
  LOOP=$(losetup --direct-io=on -f --show "$MNT/disk.img" 2>/dev/null ||
    losetup -f --show "$MNT/disk.img")
  LOOP_DIO=$(cat "/sys/block/${LOOP#/dev/}/loop/dio")
}

stat_of() { sed -n "s/^$1=//p" "$2"; }
json_of() { sed -n "s/.*\"$1\":\\(\"[^\"]*\"\\|[a-z0-9]*\\).*/\\1/p" "$2" | tr -d '"'; }
now_ns() { date +%s%N; }
# Seconds from bash `times` output ("0m1.234s" user and sys of the children, second line):
# user+sys, or only the field given (1 user, 2 sys).
children_cpu() {
  sed -n 2p "$1" | awk -v only="${2:-0}" '{ s = 0
    for (i = 1; i <= 2; i++) if (only == 0 || only == i) { split($i, a, /[ms]/); s += a[1] * 60 + a[2] }
    printf "%.3f", s }'
}

ROWS=()
# add_row TOOL DEVICE VERDICT STATS RUNS WALL_S CPU_S EXTRA: counters per run.
add_row() {
  local stats=$4 n=$5
  per() { awk -v v="$(stat_of "$1" "$stats")" -v n="$n" -v d="$2" 'BEGIN{printf "%.*f", d, v / n}'; }
  ROWS+=("$(printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s' "$1" "$2" "$3" \
    "$(per read_requests 0)" "$(per write_requests 0)" "$(per sync_requests 1)" \
    "$(awk -v b="$(per bytes_read 0)" 'BEGIN{printf "%.1f", b/1048576}')" \
    "$(awk -v b="$(per bytes_written 0)" 'BEGIN{printf "%.1f", b/1048576}')" \
    "$6" "$7" "$(awk -v u="$(per busy_us 0)" 'BEGIN{printf "%.3f", u/1e6}')" "$8")")
}

declare -A KOV_WALL KOV_CPU KOV_USER KOV_BUSY F3_WALL F3_BUSY

echo "profile $PROFILE: latency $LATENCY, read $READ_RATE/s, write $WRITE_RATE/s;" \
  "f3probe: $([[ $HAVE_F3 == 1 ]] && f3probe --version 2>&1 | head -1 || echo 'not installed')" >&2
for entry in $DEVICES; do
  name=${entry%%:*}
  model=${entry#*:}
  template=$WORK/template.img
  run=$WORK/run.img
  rm -f "$template"

  echo "== $name ($model): formatting the template" >&2
  start_drive "$model" "$template" "$WORK/format.stats"
  mkfs.vfat -F 32 -n BENCH "$LOOP" >/dev/null
  stop_drive
  timed="$model,latency=$LATENCY"
  rates=(--read-rate "$READ_RATE" --write-rate "$WRITE_RATE")

  echo "== $name: kov-udisk-check, $KOV_RUNS runs" >&2
  cp --sparse=always "$template" "$run"
  start_drive "$timed" "$run" "$WORK/kov.stats" "${rates[@]}"
  dio=$LOOP_DIO
  t0=$(now_ns)
  (
    set +e
    for i in $(seq "$KOV_RUNS"); do
      if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -f %M -o "$WORK/kov.$i.rss" "$CHECK" --yes --json $KOV_ARGS "$LOOP" \
          >"$WORK/kov.$i.json" 2>"$WORK/kov.err"
      else
        "$CHECK" --yes --json $KOV_ARGS "$LOOP" >"$WORK/kov.$i.json" 2>"$WORK/kov.err"
      fi
    done
    times >"$WORK/kov.times"
  )
  t1=$(now_ns)
  stop_drive
  wall=$(awk -v a="$t0" -v b="$t1" -v n="$KOV_RUNS" 'BEGIN{printf "%.3f", (b-a)/1e9/n}')
  cpu=$(awk -v c="$(children_cpu "$WORK/kov.times")" -v n="$KOV_RUNS" 'BEGIN{printf "%.4f", c/n}')
  user=$(awk -v c="$(children_cpu "$WORK/kov.times" 1)" -v n="$KOV_RUNS" 'BEGIN{printf "%.4f", c/n}')
  json=$WORK/kov.1.json
  outcome=$(json_of outcome "$json")
  if [[ $outcome == CHECK_OK ]]; then
    if [[ $(json_of shrunk "$json") == true ]]; then
      verdict="shrunk, real $(awk -v b="$(json_of real_bytes "$json")" 'BEGIN{printf "%.2f GiB", b/2^30}')"
      wrap=$(json_of wrap_module_bytes "$json")
      [[ $wrap != 0 ]] && verdict+=", wraps at $(awk -v b="$wrap" 'BEGIN{printf "%.2f GiB", b/2^30}')"
    else
      verdict="normal"
    fi
  else
    verdict="failed: ${outcome:-$(tail -1 "$WORK/kov.err")}"
  fi
  # Every run must come to the same answer.
  for i in $(seq 2 "$KOV_RUNS"); do
    for key in outcome shrunk real_bytes; do
      [[ $(json_of $key "$WORK/kov.$i.json") == $(json_of $key "$json") ]] ||
        verdict+=" (run $i differs: $key $(json_of $key "$WORK/kov.$i.json"))"
    done
  done
  intact=$(cmp -s "$template" "$run" && echo "data intact" || echo "DATA CHANGED")
  cache=$(json_of cache_bytes "$json")
  [[ -n $cache && $cache != 0 ]] && verdict+=", cache ~$(awk -v b="$cache" 'BEGIN{printf "%.1f MiB", b/2^20}')"
  rss=$(cat "$WORK"/kov.*.rss 2>/dev/null | sort -n | tail -1)
  speeds="read $(json_of read_mbps "$json") MB/s, write $(json_of write_mbps "$json") MB/s"
  add_row kov-udisk-check "$name" "$verdict" "$WORK/kov.stats" "$KOV_RUNS" "$wall" "$cpu" \
    "$intact after $KOV_RUNS runs; own count: $(json_of requests "$json") req, $(json_of bytes_written "$json") B written; $speeds; peak RSS ${rss:-?} KiB; user $user s; loop dio=$dio"
  KOV_WALL[$name]=$wall
  KOV_CPU[$name]=$cpu
  KOV_USER[$name]=$user
  KOV_BUSY[$name]=$(awk -v u="$(stat_of busy_us "$WORK/kov.stats")" -v n="$KOV_RUNS" 'BEGIN{print u/1e6/n}')
  rm -f "$run"

  if [[ $HAVE_F3 == 1 ]]; then
    echo "== $name: f3probe (bound: ${F3_TIMEOUT}s)" >&2
    cp --sparse=always "$template" "$run"
    start_drive "$timed" "$run" "$WORK/f3.stats" "${rates[@]}"
    t0=$(now_ns)
    ( set +e; timeout "$F3_TIMEOUT" f3probe --destructive --time-ops "$LOOP" >"$WORK/f3.out" 2>&1; echo $? >"$WORK/f3.rc"; times >"$WORK/f3.times" )
    t1=$(now_ns)
    stop_drive
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", (b-a)/1e9}')
    if [[ $(cat "$WORK/f3.rc") == 124 ]]; then
      verdict="TIMED OUT after ${F3_TIMEOUT}s"
    else
      verdict=$(sed -n 's/.*\(Good news\|Bad news\): The device .* is \(a counterfeit of type \)\?//p' "$WORK/f3.out")
      usable=$(sed -n 's/.*\*Usable\* size: \([0-9.]* [A-Za-z]*\).*/\1/p' "$WORK/f3.out")
      verdict="${verdict:-?}, usable $usable"
    fi
    add_row f3probe "$name" "$verdict" "$WORK/f3.stats" 1 "$wall" "$(children_cpu "$WORK/f3.times")" \
      "probe time: $(sed -n 's/^Probe time: //p' "$WORK/f3.out")"
    F3_WALL[$name]=$wall
    F3_BUSY[$name]=$(awk -v u="$(stat_of busy_us "$WORK/f3.stats")" 'BEGIN{print u/1e6}')
    rm -f "$run"
  fi
done

echo
printf '| tool | device | verdict | reads | writes | syncs | MiB read | MiB written | wall s | CPU s | device busy s | notes |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for r in "${ROWS[@]}"; do printf '| %s |\n' "${r//|/ | }"; done

echo
echo "Goals:"
for entry in $DEVICES; do
  name=${entry%%:*}
  ratio_cpu=$(awk -v c="${KOV_CPU[$name]}" -v d="${KOV_BUSY[$name]}" 'BEGIN{printf "%.2f", (d > 0) ? 100 * c / d : 0}')
  met=$(awk -v r="$ratio_cpu" 'BEGIN{print ((r < 1) ? "met" : "NOT met")}')
  ratio_user=$(awk -v c="${KOV_USER[$name]}" -v d="${KOV_BUSY[$name]}" 'BEGIN{printf "%.2f", (d > 0) ? 100 * c / d : 0}')
  echo "  $name: check CPU ${KOV_CPU[$name]} s = ${ratio_cpu}% of the drive's busy time ${KOV_BUSY[$name]} s (goal < 1%: $met);" \
    "its user time alone ${KOV_USER[$name]} s = ${ratio_user}%"
  if [[ -n ${F3_BUSY[$name]:-} ]]; then
    ratio=$(awk -v f="${F3_BUSY[$name]}" -v k="${KOV_BUSY[$name]}" 'BEGIN{printf "%.3f", (f > 0) ? k / f : 0}')
    line="  $name: device time, check ${KOV_BUSY[$name]} s / f3probe ${F3_BUSY[$name]} s = ${ratio}"
    case $name in
      # At equal reach (1 GiB each), never slower than f3probe, sound or counterfeit.
      *) line+=" (goal <= 1: $(awk -v r="$ratio" 'BEGIN{print ((r <= 1) ? "met" : "NOT met")}'))" ;;
    esac
    echo "$line"
  fi
done
