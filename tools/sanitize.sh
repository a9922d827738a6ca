#!/usr/bin/env bash
# The safety nets: every test in a build with the address and undefined-behaviour sanitizers
# and the standard library's assertions (build-asan/, Debug), then the engine's tests, which
# run a worker thread over raw blocks, in a build with the thread sanitizer (build-tsan/). Any
# report fails the test that caused it.
#
#   tools/sanitize.sh [asan|tsan]...      (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
kinds=("$@")
[[ ${#kinds[@]} -eq 0 ]] && kinds=(asan tsan)
jobs=$(nproc)
werror=()
[[ ${KOV_WERROR:-0} == 1 ]] && werror=(-DKOV_WERROR=ON)

for kind in "${kinds[@]}"; do
  case $kind in
    asan)
      # The standard library's own checks catch what the address sanitizer cannot see: an
      # element read past a string's end lands on its terminating zero, inside the allocation.
      flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS"
      cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${werror[@]}" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
      cmake --build build-asan -j"$jobs"
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs"
      ;;
    tsan)
      flags="-fsanitize=thread -fno-omit-frame-pointer"
      cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOV_WITH_QT=OFF "${werror[@]}" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
      cmake --build build-tsan --target kov_engine_tests kov-udisk-check fakedrive -j"$jobs"
      # The runs that put the worker thread against its owner: starts, stops, pauses, a run
      # started from the previous one's end, a run no one watches, a check destroyed mid-run,
      # the per-thread random generator. The data-path tests gain nothing here and take many
      # times longer.
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R \
        'SimulatedCheck[.](Cancel|Stop|Pause|SameObject|NextRun|NoObserver|Destroying)|Random[.]'
      ;;
    *) echo "sanitize: asan or tsan, not $kind" >&2; exit 64 ;;
  esac
done
