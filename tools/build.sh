#!/usr/bin/env bash
# Installs what is missing and builds into build/ (Ninja, RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# KOV_WERROR=1 (as CI sets it) turns warnings into errors.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOV_WERROR="$([[ ${KOV_WERROR:-0} == 1 ]] && echo ON || echo OFF)" >/dev/null
cmake --build build -j"$(nproc)"
