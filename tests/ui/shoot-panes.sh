#!/usr/bin/env bash
# Screenshots of the panes into docs/: each pane in the dark scheme on a 1280×860 virtual
# screen, three in the light scheme, a search with results, and two panes at the window's
# minimum size (720×540).
#   tests/ui/shoot-panes.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

shoot() {  # output name, screen size, then the shot program's arguments
  local out=$1 size=$2
  shift 2
  xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    "$0" "${@:2}" & app=$!
    sleep 3
    import -window root "$1"
    kill $app' "$build/bin/settings_window_shot" "docs/$out" "$@"
  echo "docs/$out"
}

shoot pane-home.png 1280x860 screensaver
shoot pane-collection.png 1280x860 collection
shoot pane-collection-search.png 1280x860 collection fri
shoot pane-advanced.png 1280x860 advanced
shoot pane-about.png 1280x860 about
shoot pane-home-light.png 1280x860 screensaver light
shoot pane-collection-search-light.png 1280x860 collection light fri
shoot pane-advanced-light.png 1280x860 advanced light
shoot pane-collection-minimum.png 720x540 collection
shoot pane-advanced-minimum.png 720x540 advanced
