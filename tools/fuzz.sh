#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer: builds the fuzz targets with clang into
# build-fuzz/ (address and undefined-behaviour sanitizers on, and the standard library's own
# checks, which catch an empty string's front() or an index past a container's end inside its
# capacity, where the address sanitizer sees nothing), then runs each one for FUZZ_SECONDS
# (default 60) from its seed corpus in tests/fuzz/corpus/<name>. Exits non-zero when a target
# finds a crash, a sanitizer report or a broken invariant; the input that did it is left in
# build-fuzz/findings/. FUZZ_BUILD_DIR names another build folder than build-fuzz/.
#
#   tools/fuzz.sh [TARGET...]        (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

need=()
for p in clang libclang-rt-14-dev; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) == "install ok installed" ]] || need+=("$p")
done
if [[ ${#need[@]} -gt 0 ]]; then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  echo "fuzz: installing ${need[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${need[@]}" >/dev/null
fi
bash tools/setup.sh

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1 -D_GLIBCXX_ASSERTIONS"
werror=()
[[ ${KOV_WERROR:-0} == 1 ]] && werror=(-DKOV_WERROR=ON)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${werror[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DKOV_WITH_QT=OFF -DKOV_BUILD_TESTS=OFF -DKOV_FUZZ=ON >/dev/null
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(fuzz_mountinfo fuzz_sysfs fuzz_sim_description fuzz_markup fuzz_journal fuzz_xml
  fuzz_xml_text fuzz_skin_package fuzz_zip_reader)
if ! cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >"$build"/build.log 2>&1; then
  tail -40 "$build"/build.log >&2
  exit 1
fi

mkdir -p "$build"/findings
status=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$build"/corpus/$name
  mkdir -p "$work"
  seeds=tests/fuzz/corpus/$name
  log="$build"/$t.log
  if "$build"/fuzz/"$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
      -artifact_prefix="$build"/findings/"$t"- "$work" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    echo "fuzz: $t: ${SECONDS_EACH}s, ${runs:-?} inputs, $cov, no findings"
  else
    echo "fuzz: $t: FINDING (see $log and $build/findings/)" >&2
    tail -30 "$log" >&2
    status=1
  fi
done
# The targets that read files leave each process's last input in /dev/shm.
rm -rf /dev/shm/kov-fuzz-*
exit $status
