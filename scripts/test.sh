#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
#   scripts/test.sh             the whole suite (unit, widget and process tests)
#   scripts/test.sh --sanitize  the whole suite once more under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

if [ "${1:-}" = "--sanitize" ]; then
  # Everything built with AddressSanitizer and UBSan (optimised a little, so the widget and
  # process tests stay within their time limits). Leaks inside the toolkit's and system
  # libraries are suppressed (tests/sanitizer/lsan.supp); any other leak, memory error or
  # undefined behaviour fails the test that met it.
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUMBRASCOPE_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake --build build-sanitize -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
  dbus-run-session -- ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600
  exit 0
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# Widget tests draw offscreen; process tests get a private session bus of their own.
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --test-dir build --output-on-failure -j "$jobs"
