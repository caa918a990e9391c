#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer in build-fuzz/ and runs them
# side by side (as many at once as there are cores), each for a bounded
# time.  ./tests/fuzz/run.sh [seconds per target, default 60]
# A crash leaves its input in build-fuzz/ and ends the script with an error.
# Paths given to a target are absolute: several targets work in a
# temporary folder of their own (fuzz_harness.h).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${VELT_FUZZ_BUILD:-build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELT_FUZZ=ON \
  -DVELT_TESTS=OFF -DVELT_BENCH=OFF -DVELT_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
targets=${VELT_FUZZ_TARGETS:-zip romlist drv png config settings inplog quicksave hiscore cheat history cheathelp}
ninja -C "$build" $(for target in $targets; do echo "velt_fuzz_$target"; done)
python3 tests/fuzz/make_seeds.py "$build/fuzz-seeds"
# The PNG reader's fixtures, good and hostile, seed its target.
python3 tests/fixtures/png/make_png_fixtures.py "$build/fuzz-seeds/png" >/dev/null
rm -f "$build/fuzz-seeds/png/png_fixtures.h"

# One target's run; a failure leaves its mark beside the log.
fuzz_target() {
  local target=$1
  local corpus="$build/fuzz-corpus/$target" log="$build/fuzz-$target.log"
  mkdir -p "$corpus"
  rm -f "$log.failed"
  (cd "$build" && "./velt_fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=512 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/" "$corpus" "$build/fuzz-seeds/$target" </dev/null) >"$log" 2>&1 ||
    touch "$log.failed"
}

at_once=$(nproc)
echo "fuzzing $(wc -w <<<"$targets") targets for ${seconds}s each, up to $at_once at once (logs: $build/fuzz-*.log)"
for target in $targets; do
  while (( $(jobs -rp | wc -l) >= at_once )); do wait -n || true; done
  fuzz_target "$target" &
done
wait
failed=0
for target in $targets; do
  log="$build/fuzz-$target.log"
  if [[ -e "$log.failed" ]]; then
    tail -n 60 "$log"
    echo "fuzz target $target failed (log: $log)"
    failed=1
  else
    echo "$target: $(grep -E "^stat::(number_of_executed_units|new_units_added)" "$log" | tr -s '\n ' ' ')"
  fi
done
exit "$failed"
