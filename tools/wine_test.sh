#!/usr/bin/env bash
# The programs on Windows, tested on this machine: builds kov-udisk.exe, kov-udisk-check.exe
# and their tests with mingw-w64 (cmake --preset windows-gui, into build-win-gui/), runs those
# tests under Wine on an X display of their own (the desktop program's windows, with their
# screenshots set beside the Linux program's from $KOV_LINUX_BUILD/screenshots/flow/plain),
# then the checker's contract: exit codes, simulated drives and image files with --json (each
# JSON line compared with the Linux checker's for the same drive), the data of every image
# left as it was, and --recover after a check killed on an image file.
#
# Wine runs with a prefix of its own (build-win-gui/wineprefix, or $KOV_WINEPREFIX), the same one
# the build's tests run in, and WINEDEBUG=-all; the wineserver started for it is stopped at the
# end. The Linux checker comes from build/ (or $KOV_LINUX_BUILD), built when it is missing. Both
# paths may be absolute or relative to the source folder. Installs what it needs from Debian's
# packages; safe to run again at any time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# A folder given relative to the source folder, made absolute: the script leaves that folder.
absolute() {
  if [[ $1 == /* ]]; then echo "$1"; else echo "$root/$1"; fi
}

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 wine googletest
          libz-mingw-w64-dev dosfstools xvfb xauth fonts-wqy-microhei)
missing=()
for p in "${packages[@]}"; do
  [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" == "install ok installed" ]] ||
    missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "wine_test: missing ${missing[*]}, and not root" >&2; exit 1; }
    sudo=sudo
  fi
  echo "wine_test: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# wine64 lands off PATH (dpkg -L wine64); the wine package's wrapper would do as well.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
export WINEDEBUG=-all
WINEPREFIX=$(absolute "${KOV_WINEPREFIX:-build-win-gui/wineprefix}")
export WINEPREFIX
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer at the first start
mkdir -p "$WINEPREFIX"
# A persistent server for the whole run: every test is a process of its own, and each would
# otherwise wait for a new server. One that already serves this prefix (a run before this
# one) is used as it is and left running. Wine's own services are then started with their
# output going nowhere: started by a test instead, they would inherit its output and keep
# ctest waiting for the end of it.
own_server=false
start_wine() {
  if "$wineserver" -p 2>/dev/null; then own_server=true; fi
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
}
stop_wine() { if $own_server; then "$wineserver" -k 2>/dev/null || true; own_server=false; fi; }
xvfb_pid=""
stop_display() { if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""; fi; }
start_wine
trap 'stop_wine; stop_display' EXIT
# The prefix is ready for the build's tests as cmake/wine_emulator.sh would make it (font
# substitutes included), so that no test discovery waits for its making while the build runs.
if [[ ! -e $WINEPREFIX/.kov-ready ]]; then
  "$wine" regedit /S cmake/wine_fonts.reg </dev/null >/dev/null 2>&1 && : >"$WINEPREFIX/.kov-ready"
fi

# The Windows build and its tests, in this prefix; KOV_WERROR=1 (as CI sets it) turns warnings
# into errors.
cmake --preset windows-gui -DKOV_WERROR="$([[ ${KOV_WERROR:-0} == 1 ]] && echo ON || echo OFF)" \
  -DKOV_WINEPREFIX="$WINEPREFIX" >/dev/null
cmake --build --preset windows-gui
# The desktop program's windows need a display: an X server of this run's own, on the first
# free display number.
display=90
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
# The Linux program's pictures of the same states, when the Linux build has made them.
linux_shots=$(absolute "${KOV_LINUX_BUILD:-build}")/screenshots/flow/plain
[[ -d $linux_shots ]] && export KOV_LINUX_SHOTS=$linux_shots
ctest --test-dir build-win-gui -j2 --output-on-failure
grep -h '^screenshot ' build-win-gui/Testing/Temporary/LastTest.log || true

# The Linux checker the Windows one is compared with.
linux_build=$(absolute "${KOV_LINUX_BUILD:-build}")
if [[ ! -x $linux_build/bin/kov-udisk-check ]]; then
  bash tools/setup.sh
  [[ -f $linux_build/CMakeCache.txt ]] ||
    cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$linux_build" --target kov-udisk-check
fi
linux_checker=$linux_build/bin/kov-udisk-check
exe=$root/build-win-gui/bin/kov-udisk-check.exe

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kov-wine-test-XXXXXX")
cleanup() {
  stop_wine
  stop_display
  rm -rf "$scratch"
}
trap cleanup EXIT

# Both checkers start from fresh simulated drives and journal folders of their own: the
# Linux one under its runtime folder, the Windows one in the prefix's temporary folder.
export XDG_RUNTIME_DIR=$scratch/linux-runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
win_temp=$("$wine" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
win_temp_unix=$("$wine" winepath -u "$win_temp" 2>/dev/null | tr -d '\r')
rm -rf "$win_temp_unix/kov-udisk-sim"
mkdir -p "$scratch/journals-linux" "$scratch/journals-win"
linux() { KOV_UDISK_STATE_DIR=$scratch/journals-linux "$linux_checker" "$@"; }
windows() { KOV_UDISK_STATE_DIR="Z:$scratch/journals-win" "$wine" "$exe" "$@"; }

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Runs the Windows checker, expecting an exit status; the JSON line lands in $out.
expect_status() {
  local want=$1
  shift
  local status=0
  # Windows ends its lines with CR LF.
  out=$(windows "$@" 2>"$scratch/stderr" | tr -d '\r') || status=$?
  if [[ $status -eq $want ]]; then
    pass "kov-udisk-check.exe $* -> $status"
  else
    fail "kov-udisk-check.exe $* -> $status, expected $want: $(tail -3 "$scratch/stderr")"
  fi
}

# Speeds are measured, so they differ from run to run, and a journal's path is where each
# platform keeps its journals; everything else must be the same.
without_speeds() {
  sed -E -e 's/"read_mbps":[0-9.]+,"write_mbps":[0-9.]+,//' \
         -e 's/the recovery journal [^ ]+ is kept/the recovery journal is kept/'
}

same_json() {
  local what=$1 linux_json=$2 windows_json=$3
  if [[ "$(without_speeds <<<"$linux_json")" == "$(without_speeds <<<"$windows_json")" ]]; then
    pass "$what: the same JSON as on Linux"
    echo "   $windows_json"
  else
    fail "$what: the JSON differs from Linux's"
    echo "   linux:   $linux_json" >&2
    echo "   windows: $windows_json" >&2
  fi
}

# 1. Usage.
expect_status 0 --help
expect_status 64 --no-such-option
expect_status 64
expect_status 64 --list --yes

# 2. Simulated drives: verdicts, refusals and failures, each the same as on Linux.
sims=(
  "reported=1G,product=Sound 1G"
  "reported=2G,real=512M,module=512M,product=Wraps 2G"
  "reported=2G,real=512M,product=Limbo 2G"
  "reported=2G,real=512M,cache=16M,product=Cached 2G"
  "reported=1G,ro"
  "reported=1G,busy"
  "reported=1G,nogeometry"
  "reported=1M"
  "reported=1G,fail_write=40"
  "reported=1G,vanish=300"
)
for sim in "${sims[@]}"; do
  linux_status=0
  linux_json=$(linux --yes --json "sim:$sim" 2>/dev/null) || linux_status=$?
  expect_status "$linux_status" --yes --json "sim:$sim"
  same_json "sim:$sim" "$linux_json" "$out"
done
# The drive that vanished is back (without its fault): its blocks go back on both.
linux --recover sim:reported=1G >/dev/null 2>&1 || fail "Linux could not recover the vanished drive"
expect_status 0 --recover --json sim:reported=1G
grep -q '"outcome":"recovered","restored":102' <<<"$out" || fail "the vanished drive was not recovered: $out"

# The drive list: simulated drives on the first free letters, as on Linux.
linux_list=$(KOV_UDISK_SIMULATE='sound;reported=2G,real=512M,product=Limbo 2G' linux --list --json)
win_list=$(KOV_UDISK_SIMULATE='sound;reported=2G,real=512M,product=Limbo 2G' windows --list --json |
           tr -d '\r')
same_json "--list --json" "$linux_list" "$win_list"
# A listed drive is checked by its letter; an unlisted letter is refused.
linux_json=$(KOV_UDISK_SIMULATE='reported=1G,product=Lettered' linux --yes --json D: 2>/dev/null) || true
KOV_UDISK_SIMULATE='reported=1G,product=Lettered' expect_status 0 --yes --json D:
same_json "D: (a simulated drive's letter)" "$linux_json" "$out"
KOV_UDISK_SIMULATE='reported=1G' expect_status 2 --yes --json X:
grep -q 'no removable drive X: is listed' "$scratch/stderr" || fail "X: is not named as unlisted"
# Every spelling of a letter meets the same rule: Wine's fixed disk C: is refused as unlisted
# in each, and the listed drive is checked in another spelling as by its letter.
for target in 'C:' 'c:' 'C:\' 'C:/' '\\.\C:' '\\.\C:\' '\\?\C:' 'C:\\'; do
  KOV_UDISK_SIMULATE='reported=1G' expect_status 2 --yes --json "$target"
  grep -q 'no removable drive C: is listed' "$scratch/stderr" ||
    fail "$target is not refused as the unlisted C:"
done
KOV_UDISK_SIMULATE='reported=1G,product=Lettered' expect_status 0 --yes --json '\\.\d:\'
same_json '\\.\d:\ (the same simulated drive)' "$linux_json" "$out"

# 3. Volume images: the same verdict as on Linux, and every byte of the image as before.
cd "$scratch"
truncate -s 256M image.img
mkfs.vfat -F 32 -n KOVIMAGE image.img >/dev/null
head -c $((24 << 20)) /dev/urandom | dd of=image.img bs=1M seek=100 conv=notrunc status=none
before=$(sha256sum <image.img)
linux_status=0
linux_json=$(linux --yes --json image.img 2>/dev/null) || linux_status=$?
[[ "$(sha256sum <image.img)" == "$before" ]] || fail "the Linux check changed the image"
expect_status "$linux_status" --yes --json image.img
same_json "image.img" "$linux_json" "$out"
[[ "$(sha256sum <image.img)" == "$before" ]] && pass "the image is as it was" ||
  fail "the Windows check changed the image"
# A name beyond ASCII: the arguments reach the checker as UTF-8 (from the wide command line),
# the file is opened by that name, and the console shows it as Linux does.
truncate -s 64M 'U盘.img'
mkfs.vfat -F 32 -n KOVNAME 'U盘.img' >/dev/null
linux_status=0
linux_json=$(linux --yes --json 'U盘.img' 2>/dev/null) || linux_status=$?
LC_ALL=C.UTF-8 expect_status "$linux_status" --yes --json 'U盘.img'
same_json "U盘.img" "$linux_json" "$out"
expect_status 2 --yes --json missing.img
grep -q '"outcome":"CHECK_OPEN_FAILED"' <<<"$out" || fail "a missing image is not CHECK_OPEN_FAILED: $out"

# 4. Killed in the middle of a check of an image, then put back with --recover.
truncate -s 1G big.img
mkfs.vfat -F 32 -n KOVBIG big.img >/dev/null
head -c $((16 << 20)) /dev/urandom | dd of=big.img bs=1M seek=300 conv=notrunc status=none
before=$(sha256sum <big.img)
KOV_UDISK_STATE_DIR="Z:$scratch/journals-win" "$wine" "$exe" --yes --cache-limit 768M big.img \
  >/dev/null 2>&1 &
checker=$!
for _ in $(seq 1 600); do
  compgen -G "$scratch/journals-win/*.journal" >/dev/null && break
  sleep 0.05
done
# Soon after: on a fast disk the rest of the run, restore included, takes well under a second.
sleep 0.2
kill -KILL "$checker" 2>/dev/null || true
wait "$checker" 2>/dev/null || true
if ! compgen -G "$scratch/journals-win/*.journal" >/dev/null; then
  fail "the killed check left no journal"
else
  [[ "$(sha256sum <big.img)" != "$before" ]] && pass "the killed check left changed blocks" ||
    echo "note: the check was killed before it changed a block"
  expect_status 2 --yes --json big.img
  grep -q 'recover' "$scratch/stderr" || fail "a new check does not send the user to --recover"
  expect_status 0 --recover --json big.img
  grep -q '"outcome":"recovered"' <<<"$out" || fail "--recover did not recover: $out"
  [[ "$(sha256sum <big.img)" == "$before" ]] && pass "--recover put every block back" ||
    fail "the image differs after --recover"
  compgen -G "$scratch/journals-win/*.journal" >/dev/null && fail "the journal is still there"
fi

# 5. Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event): the check is cancelled and
# every block is put back.
head -c $((256 << 20)) /dev/urandom >ctrlc.img
before=$(sha256sum <ctrlc.img)
KOV_UDISK_STATE_DIR="Z:$scratch/journals-win" "$wine" "$exe" --yes --json \
  "sim:reported=256M,latency=1ms,file=Z:$scratch/ctrlc.img" >ctrlc.json 2>/dev/null &
checker=$!
for _ in $(seq 1 600); do
  compgen -G "$scratch/journals-win/*.journal" >/dev/null && break
  sleep 0.05
done
sleep 1
kill -INT "$checker" 2>/dev/null || true
status=0
wait "$checker" || status=$?
if [[ $status -eq 2 ]] && grep -q '"outcome":"CHECK_CANCELLED"' ctrlc.json; then
  pass "Ctrl-C cancels the check"
else
  fail "Ctrl-C: status $status, $(tr -d '\r' <ctrlc.json)"
fi
[[ "$(sha256sum <ctrlc.img)" == "$before" ]] && pass "the cancelled check put every block back" ||
  fail "the cancelled check left the drive changed"
compgen -G "$scratch/journals-win/*.journal" >/dev/null && fail "the cancelled check left its journal"

# 6. A removable drive of Wine's own (a folder that Wine calls a floppy drive): listed by its
# real letter, and checked through its volume device, which Wine cannot open as a raw volume:
# the check is refused before anything is written.
mkdir -p "$scratch/removable"
ln -sfn "$scratch/removable" "$WINEPREFIX/dosdevices/r:"
"$wine" reg add 'HKLM\Software\Wine\Drives' /v r: /t REG_SZ /d floppy /f >/dev/null 2>&1
# Wine reads its drives when it starts.
stop_wine
"$wineserver" -w 2>/dev/null || true
start_wine
expect_status 0 --list --json
grep -qF '"letter":"R","name":"R:","device":"\\\\.\\R:","root":"R:\\"' <<<"$out" ||
  fail "Wine's removable drive R: is not listed: $out"
grep -q '"letter":"C"' <<<"$out" && fail "the fixed drive C: is listed"
expect_status 2 --yes --json R:
grep -q '"outcome":"CHECK_OPEN_FAILED"' <<<"$out" || fail "R: was not refused at the open: $out"
rm -f "$WINEPREFIX/dosdevices/r:"
"$wine" reg delete 'HKLM\Software\Wine\Drives' /v r: /f >/dev/null 2>&1 || true
cd "$root"

ls -l build-win-gui/bin/kov-udisk-check.exe build-win-gui/bin/kov-udisk.exe | awk '{print $9 ": " $5 " bytes"}'
for dll in build-win-gui/vantle.dll; do [[ -f $dll ]] && ls -l "$dll" | awk '{print $9 ": " $5 " bytes"}'; done
if [[ $failures -gt 0 ]]; then
  echo "wine_test: $failures failure(s)" >&2
  exit 1
fi
echo "wine_test: all passed"
