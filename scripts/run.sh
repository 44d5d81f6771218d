#!/usr/bin/env bash
# Sets everything up, builds, and starts the app.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

if [ -x build/bin/umbrascope ]; then
  exec build/bin/umbrascope "$@"
fi
echo "The build holds no umbrascope application yet; the libraries and tests are built under build/." >&2
exit 1
