#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan on) and runs each
# for a bounded time, starting from its committed seeds and regression inputs.
#   scripts/fuzz.sh                    every target, 7 s each (about 45 s in all: the CI run)
#   scripts/fuzz.sh 600                every target, ten minutes each
#   scripts/fuzz.sh 3600 wallpaper_store   one target, an hour
# New inputs go to build-fuzz/corpus/<target>/, a failing input to build-fuzz/artifacts/;
# copy a failing one into tests/fuzz/regressions/<target>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-7}
only=${2:-}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DUMBRASCOPE_CORE_ONLY=ON -DUMBRASCOPE_BENCHMARKS=OFF -DUMBRASCOPE_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz -j "$jobs" --target umbrascope_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  [ -n "$only" ] && [ "$only" != "$target" ] && continue
  mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
  log="build-fuzz/artifacts/$target/log.txt"
  inputs=("build-fuzz/corpus/$target" "$seeds")
  [ -d "tests/fuzz/regressions/$target" ] && inputs+=("tests/fuzz/regressions/$target")
  if build-fuzz/bin/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/artifacts/$target/" "${inputs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    echo "fuzz $target: FAILED (see $log)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
