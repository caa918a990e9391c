#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/, gives each fuzz target a short run, then runs every test.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELT_SANITIZE=ON -DVELT_BENCH=OFF \
      -DVELT_ODR_CHECK=ON -DVELT_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
ninja -C build-asan
# A short bounded run of every fuzz target (clang's libFuzzer, its own build).
bash tests/fuzz/ci.sh
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure </dev/null
