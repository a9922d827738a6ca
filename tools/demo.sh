#!/usr/bin/env bash
# The main job on a fresh machine: install, build, and check a simulated counterfeit drive
# (reports 8 GiB, really keeps 2 GiB and repeats its addresses every 2 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
target="${1:-sim:counterfeit}"
echo "kov-udisk-check --yes $target" >&2
status=0
build/bin/kov-udisk-check --yes "$target" || status=$?
# 0 normal, 1 shrunk: both are verdicts; 2 and above are failures.
[[ $status -le 1 ]]
