#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the Qt-free sources (engine, simulated
# drives, drives, command-line checker, base) or the files given, using
# build/compile_commands.json; fails on any warning (CI runs it so).
#
#   tools/tidy.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-tidy >/dev/null 2>&1; then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  echo "tidy: installing clang-tidy" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends clang-tidy >/dev/null
fi
[[ -f build/compile_commands.json ]] || bash tools/build.sh >/dev/null
files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
  mapfile -t files < <(git ls-files 'src/engine/*.cpp' 'src/sim/*.cpp' 'src/drives/*.cpp' \
    'src/cli/*.cpp' 'src/base/*.cpp' | grep -v '_win\.cpp$')
fi
# One file a process, as many at once as there are cores; a warning fails its file.
if printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p build --quiet --warnings-as-errors='*' 2>/dev/null; then
  echo "tidy: ${#files[@]} files, no warning" >&2
else
  echo "tidy: warnings above" >&2
  exit 1
fi
