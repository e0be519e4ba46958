#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan
# in build-fuzz/ and runs every target for SECONDS (default 60), starting
# from its seed corpus in fuzz/corpus/<target>/.  Targets run side by side,
# one per core.  Prints a summary; exits with 1 when a target found a
# fault (its input and log are kept in build-fuzz/fuzz-out/).  Warnings do
# not stop this build: clang warns about things g++ does not, and the
# warnings-as-errors builds are the g++ ones.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz
out=$build/fuzz-out

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_SANITIZE=ON \
  -DQV_BUILD_TESTS=OFF -DQV_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < "$build/fuzz/targets.txt"
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

rm -rf "$out"
mkdir -p "$out"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target; writes "<target> <runs> <corpus files> <status>" to its
# result file.
run_target() {
  local t=$1 corpus=$out/corpus/$1
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$t" ]; then cp fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true; fi
  local status=ok
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/$t-" "$corpus" >"$out/$t.log" 2>&1; then
    status=FAULT
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)
  echo "$t ${runs:-0} $(ls "$corpus" | wc -l) $status" >"$out/$t.result"
}

lanes=$(nproc)
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$lanes" ]; do wait -n || true; done
  run_target "$t" &
done
wait

echo
printf '%-24s %8s %12s %8s  %s\n' target seconds runs corpus result
faults=0
for t in "${targets[@]}"; do
  read -r name runs files status <"$out/$t.result"
  printf '%-24s %8s %12s %8s  %s\n' "$name" "$seconds" "$runs" "$files" "$status"
  if [ "$status" != ok ]; then
    faults=1
    ls "$out/$t"-* 2>/dev/null | sed 's/^/    input: /'
    tail -n 30 "$out/$t.log" | sed 's/^/    /'
  fi
done
exit $faults
