#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer in build-fuzz/ and runs each
# for a bounded time.  ./tests/fuzz/run.sh [seconds per target, default 60]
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
  -DVELT_TESTS=OFF -DVELT_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
targets=${VELT_FUZZ_TARGETS:-zip romlist drv png config settings inplog quicksave hiscore cheat history cheathelp}
ninja -C "$build" $(for target in $targets; do echo "velt_fuzz_$target"; done)
python3 tests/fuzz/make_seeds.py "$build/fuzz-seeds"
# The PNG reader's fixtures, good and hostile, seed its target.
python3 tests/fixtures/png/make_png_fixtures.py "$build/fuzz-seeds/png" >/dev/null
rm -f "$build/fuzz-seeds/png/png_fixtures.h"
for target in $targets; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  log="$build/fuzz-$target.log"
  echo "fuzzing $target for ${seconds}s (log: $log)"
  if ! (cd "$build" && "./velt_fuzz_$target" -max_total_time="$seconds" -timeout=10 \
          -rss_limit_mb=2048 -malloc_limit_mb=512 -close_fd_mask=3 -print_final_stats=1 \
          -artifact_prefix="$build/" "$corpus" "$build/fuzz-seeds/$target" </dev/null) >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $target failed"
    exit 1
  fi
  grep -E "^stat::(number_of_executed_units|new_units_added)" "$log" || true
done
