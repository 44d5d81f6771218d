#!/usr/bin/env bash
# The layer check finds each kind of fault in a small tree, and passes a clean one.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{engine,shapes,settings,ui,platform/qt}
printf '#include "settings/VyrnSettings.h"\n#include <vector>\n' >"$tree/engine/Clean.h"
printf '#include "platform/qt/Bus.h"\n' >"$tree/ui/UsesQtPlatform.cpp"
python3 "$check" "$tree" >/dev/null || { echo "FAIL: a clean tree is reported"; exit 1; }

printf '#include "ui/Pane.h"\n' >"$tree/engine/Upward.cpp"
printf '#include "settings/VyrnSettingsStore.h"\n' >"$tree/shapes/Persistence.cpp"
printf '#include <QString>\n' >"$tree/engine/Toolkit.h"
printf '#include "platform/qt/Bus.h"\n' >"$tree/settings/QtPart.cpp"
printf '#include "shapes/Library.h"\n' >"$tree/settings/Upward.h"
out=$(python3 "$check" "$tree" 2>/dev/null) && { echo "FAIL: faults not reported"; exit 1; }
for expect in 'engine/Upward.cpp:1: engine/ (layer 3) includes "ui/Pane.h"' \
              'shapes/Persistence.cpp:1: shapes/ may see only the settings model' \
              'engine/Toolkit.h:1: the core includes the toolkit header <QString>' \
              'settings/QtPart.cpp:1: the core includes the toolkit part' \
              'settings/Upward.h:1: settings/ (layer 1) includes "shapes/Library.h"'; do
  grep -qF "$expect" <<<"$out" || { echo "FAIL: missing: $expect"; echo "$out"; exit 1; }
done
[ "$(wc -l <<<"$out")" -eq 5 ] || { echo "FAIL: extra reports"; echo "$out"; exit 1; }
echo "PASS"
