#!/usr/bin/env bash
# What the screen saver costs while it runs: umbrascope-saver full screen in Xvfb (with openbox,
# so its window covers the screen) at 1920x1080 and 3840x2160, once per style preset. For each
# run it prints the CPU of the saver and of the X server over a measuring window that starts
# after a warm-up, the frames shown per second, the resident memory at the end and the time
# from start to the first frame shown. CPU is read from /proc (utime + stime), so the figures
# are percent of one core.
#
#   bench/saver-cpu.sh [BUILD_DIR]
#   SIZES="1920x1080" PRESETS="chill" SECONDS_MEASURED=20 WARMUP=5 bench/saver-cpu.sh build
#
# The machine's load average is printed with every row: other work on the same cores skews
# both the CPU figures and the frame rate.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
saver="$build/bin/umbrascope-saver"
[ -x "$saver" ] || { echo "no saver at $saver (build the umbrascope-saver target)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is needed" >&2; exit 1; }
command -v openbox >/dev/null || { echo "openbox is needed" >&2; exit 1; }

sizes=${SIZES:-"1920x1080 3840x2160"}
presets=${PRESETS:-"classic chill lively orvel"}
measured=${SECONDS_MEASURED:-20}
warmup=${WARMUP:-5}
source "$(dirname "$0")/cpu-common.sh"

printf '%-10s %-7s %9s %9s %9s %7s %8s %10s  %s\n' size preset saver% xserver% total% fps rss_MB first_ms load
display=97
for size in $sizes; do
  start_display "$((display + 1))" "$size"
  for preset in $presets; do
    home="$work/home-$preset-$size"
    mkdir -p "$home/.local/share/Umbrascope" "$home/.config"
    preset_json "$preset" >"$home/.local/share/Umbrascope/settings.json"
    start=$(now_ns)
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" DISPLAY=":$display" \
      QT_QPA_PLATFORM=xcb UMBRASCOPE_FRAME_COUNT=1 "$saver" 2>"$work/saver.err" &
    saver_pid=$!
    sleep "$warmup"
    s0=$(ticks "$saver_pid"); x0=$(ticks "$xvfb"); t0=$(now_ns)
    sleep "$measured"
    s1=$(ticks "$saver_pid"); x1=$(ticks "$xvfb"); t1=$(now_ns)
    rss=$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$saver_pid/status" 2>/dev/null || echo "?")
    kill -TERM "$saver_pid"
    wait "$saver_pid" || true
    end=$(now_ns)
    frames=$(sed -n 's/.*frames shown: \([0-9]*\).*/\1/p' "$work/saver.err" | tail -1)
    first=$(sed -n 's/.*first frame at \([0-9]*\).*/\1/p' "$work/saver.err" | tail -1)
    awk -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v hz="$hz" -v dt="$((t1 - t0))" -v f="${frames:-0}" \
        -v whole="$((end - start))" -v first="${first:-0}" -v start="$start" -v size="$size" -v preset="$preset" \
        -v rss="$rss" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
      sec = dt / 1e9
      sp = 100 * s / hz / sec; xp = 100 * x / hz / sec
      fps = f > 0 && first > 0 ? f / ((start + whole - first) / 1e9) : 0
      fm = first > 0 ? sprintf("%.0f", (first - start) / 1e6) : "?"
      printf "%-10s %-7s %9.1f %9.1f %9.1f %7.1f %8s %10s  %s\n", size, preset, sp, xp, sp + xp, fps, rss, fm, load
    }'
  done
  kill "$xvfb" 2>/dev/null || true
done
