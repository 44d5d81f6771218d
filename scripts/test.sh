#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
#   scripts/test.sh             the whole suite (unit, widget and process tests)
#   scripts/test.sh --sanitize       the whole suite once more under AddressSanitizer and UBSan
#   scripts/test.sh --sanitize-core  the toolkit-free core only, leaks checked too
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

if [ "${1:-}" = "--sanitize" ] || [ "${1:-}" = "--sanitize-core" ]; then
  # Built with AddressSanitizer and UBSan (at -O1, so the widget and process tests stay within
  # their time limits) and run again: everything, or with --sanitize-core the toolkit-free core
  # alone. In the whole-suite run leak checking is off (Qt, fontconfig and the bus library keep
  # memory for the life of the process) and so is UBSan's vptr check, which cannot see into the
  # uninstrumented toolkit; the core run, and the fuzz targets, check leaks too.
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  if [ "$1" = "--sanitize-core" ]; then
    dir=build-sanitize-core core=ON leaks=1
  else
    dir=build-sanitize core=OFF leaks=0 flags="$flags -fno-sanitize=vptr"
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUMBRASCOPE_BENCHMARKS=OFF \
    -DUMBRASCOPE_CORE_ONLY=$core -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS="$flags"
  cmake --build "$dir" -j "$jobs"
  export ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
  dbus-run-session -- ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900
  exit 0
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# Widget tests draw offscreen; process tests get a private session bus of their own.
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --test-dir build --output-on-failure -j "$jobs"
