#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the Qt-free sources (engine, drives,
# command-line checker) and the files given, using build/compile_commands.json.
#
#   tools/tidy.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/compile_commands.json ]] || bash tools/build.sh >/dev/null
files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
  mapfile -t files < <(git ls-files 'src/engine/*.cpp' 'src/drives/*.cpp' 'src/cli/*.cpp' 'src/base/*.cpp' | grep -v '_win\.cpp$')
fi
status=0
for f in "${files[@]}"; do
  clang-tidy -p build --quiet "$f" 2>/dev/null || status=1
done
exit $status
