#!/usr/bin/env bash
# Sets everything up, builds, and starts the app. Without a display it says so and renders a
# sample frame to a PNG instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  sample="$PWD/build/umbrascope-sample.png"
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the Umbrascope window cannot open."
  echo "Rendering a sample frame with umbrascope-render instead…"
  build/bin/umbrascope-render --size 1280x720 --clock 2500 --output "$sample"
  echo "Sample frame: $sample"
  exit 0
fi

exec build/bin/umbrascope "$@"
