#!/usr/bin/env bash
# What the settings app costs while its Home pane shows the live preview: umbrascope in Xvfb
# with openbox, in a temporary HOME and XDG folders and on a private session bus, once per style
# preset and run. For each run it prints the CPU of the app and of the X server over a
# measuring window that starts after a warm-up, and the app's resident memory at the end. CPU
# is read from /proc (utime + stime), so the figures are percent of one core.
#
#   bench/app-cpu.sh [BUILD_DIR]
#   PRESETS="classic chill" RUNS=3 SECONDS_MEASURED=20 WARMUP=5 WINDOW=1240x760 bench/app-cpu.sh build
#
# WINDOW resizes the settings window (outer size, with xdotool); without it the window keeps
# the size the app opens with. Every run starts on the same creature (START_INDEX in the
# library, held from the start), so runs compare; which ones follow is still chance. The machine's load average is printed with every row: other work
# on the same cores skews the figures.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
app="$build/bin/umbrascope"
[ -x "$app" ] || { echo "no app at $app (build the umbrascope target)" >&2; exit 1; }
for tool in Xvfb openbox dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
window=${WINDOW:-}
[ -z "$window" ] || command -v xdotool >/dev/null || { echo "xdotool is needed for WINDOW" >&2; exit 1; }

presets=${PRESETS:-"classic chill"}
runs=${RUNS:-3}
measured=${SECONDS_MEASURED:-20}
warmup=${WARMUP:-5}
screen=${SCREEN_SIZE:-1920x1080}
start_index=${START_INDEX:-24}
source "$(dirname "$0")/cpu-common.sh"

start_display 90 "$screen"

printf '%-8s %3s %-11s %7s %9s %7s %8s  %s\n' preset run window app% xserver% total% rss_MB load
for preset in $presets; do
  for run in $(seq "$runs"); do
    home="$work/home-$preset-$run"
    mkdir -p "$home/.local/share/Umbrascope" "$home/.config" "$home/.cache" "$home/.local/state" "$home/runtime"
    chmod 700 "$home/runtime"
    preset_json "$preset" >"$home/.local/share/Umbrascope/settings.json"
    printf '{"currentIndex":%d,"nextIndex":%d,"stage":0,"isMorphing":false,"phaseTimeMs":0,"timeMs":0,"driftU":0}\n' \
      "$start_index" "$((start_index + 1))" >"$home/.local/share/Umbrascope/state.json"
    env_vars=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
              XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime"
              DISPLAY=":$display")
    # A private session bus: the app claims its name there, not on the one of whoever runs this.
    bus=$(env "${env_vars[@]}" dbus-daemon --session --fork --print-address=1 --print-pid=1)
    bus_address=$(sed -n 1p <<<"$bus")
    bus_pid=$(sed -n 2p <<<"$bus")
    pids+=("$bus_pid")
    env "${env_vars[@]}" DBUS_SESSION_BUS_ADDRESS="$bus_address" QT_QPA_PLATFORM=xcb "$app" 2>"$work/app.err" &
    app_pid=$!
    pids+=("$app_pid")
    size="default"
    if [ -n "$window" ]; then
      for _ in $(seq 100); do
        wid=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^Umbrascope$' 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        sleep 0.05
      done
      [ -n "$wid" ] || { echo "the settings window did not appear" >&2; cat "$work/app.err" >&2; exit 1; }
      DISPLAY=":$display" xdotool windowsize --sync "$wid" "${window%x*}" "${window#*x}"
      size=$window
    fi
    sleep "$warmup"
    kill -0 "$app_pid" 2>/dev/null || { echo "the app ended early" >&2; cat "$work/app.err" >&2; exit 1; }
    a0=$(ticks "$app_pid"); x0=$(ticks "$xvfb"); t0=$(now_ns)
    sleep "$measured"
    a1=$(ticks "$app_pid"); x1=$(ticks "$xvfb"); t1=$(now_ns)
    rss=$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$app_pid/status" 2>/dev/null || echo "?")
    kill -TERM "$app_pid"
    wait "$app_pid" || true
    kill "$bus_pid" 2>/dev/null || true
    awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v hz="$hz" -v dt="$((t1 - t0))" -v preset="$preset" -v run="$run" \
        -v size="$size" -v rss="$rss" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
      sec = dt / 1e9
      ap = 100 * a / hz / sec; xp = 100 * x / hz / sec
      printf "%-8s %3d %-11s %7.1f %9.1f %7.1f %8s  %s\n", preset, run, size, ap, xp, ap + xp, rss, load
    }'
  done
done
