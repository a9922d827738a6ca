#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests that need root, loop
# devices or FUSE skip with a visible reason when those are not available.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
