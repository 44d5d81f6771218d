#!/usr/bin/env bash
# Screenshots of the four panes on a 1280×860 virtual screen, into docs/.
#   tests/ui/shoot-panes.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

shoot() {  # output name, then the shot program's arguments
  local out=$1
  shift
  xvfb-run -a -s '-screen 0 1280x860x24' bash -c '
    "$0" "${@:2}" & app=$!
    sleep 3
    import -window root "$1"
    kill $app' "$build/bin/settings_window_shot" "docs/$out" "$@"
  echo "docs/$out"
}

shoot pane-home.png screensaver
shoot pane-collection.png collection
shoot pane-collection-search.png collection fri
shoot pane-advanced.png advanced
shoot pane-about.png about
