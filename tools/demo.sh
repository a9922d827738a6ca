#!/usr/bin/env bash
# The main job on a fresh machine: install what is missing, build, and start the desktop
# program with a simulated counterfeit drive listed (it reports 8 GiB, really keeps 2 GiB and
# repeats its addresses every 2 GiB), so that the whole flow can be seen without a real stick:
# ready page, risk notice, checking page, result page.
#
#   tools/demo.sh               the desktop program with the simulated counterfeit drive
#   tools/demo.sh --cli [TARGET] the command-line checker instead (default sim:counterfeit)
#
# KOV_UDISK_SIMULATE chooses other simulated drives (for example 'counterfeit;sound').
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo shows (the program with its skin engine and configuration, and the
# checker): on a fresh machine the tests would more than double the wait for the window.
cmake --build build -j"$(nproc)" --target kov-udisk vantle kov_config_folder kov_default_skin \
  kov-udisk-check

run_checker() {
  local target="${1:-sim:counterfeit}"
  echo "kov-udisk-check --yes $target" >&2
  local status=0
  build/bin/kov-udisk-check --yes "$target" || status=$?
  # 0 normal, 1 shrunk: both are verdicts; 2 and above are failures.
  [[ $status -le 1 ]]
}

if [[ "${1:-}" == "--cli" ]]; then
  shift
  run_checker "$@"
  exit
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "demo: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" >&2
  echo "demo: checking the simulated drive with the command-line checker instead." >&2
  run_checker
  exit
fi

drives="${KOV_UDISK_SIMULATE:-counterfeit}"
cat >&2 <<TEXT
Starting kov-udisk with the simulated drive(s) '$drives' listed.
  1. The ready page names the drive; press 开始鉴定 (start the check).
  2. The risk notice says the check writes to the drive; press 开始鉴定 again.
  3. The checking page shows the progress; your data is put back block by block.
  4. The result: the counterfeit drive is shrunk, 1.99 GB real of 8.00 GB reported.
     返回 goes back to the ready page, 重新鉴定 checks the same drive again.
Close the window to end the demo.
TEXT
status=0
KOV_UDISK_SIMULATE="$drives" build/bin/kov-udisk || status=$?
case $status in
  1 | 2) exit 0 ;;  # the window was closed
  0) echo "demo: kov-udisk ended at once: another one is running (its window was brought to the front), or its window could not be made." >&2 ;;
  *) echo "demo: kov-udisk ended with status $status" >&2; exit "$status" ;;
esac
