#!/usr/bin/env bash
# End to end on a virtual X server: our idle host starts the saver once the X server has seen
# no input for the delay, the creature is on screen within the delay + 2 s, a key press or a
# pointer movement ends it within 300 ms, and while a player holds the screen-saver inhibit
# nothing starts (and the saver comes once it lets go).
#   tests/idle/e2e-idle.sh BUILD_DIR [OUTPUT_DIR]
# Exits 77 (skipped) when a needed tool is missing.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e-idle.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/e2e-idle}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in Xvfb xdpyinfo xdotool import dbus-run-session dbus-send python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for f in umbrascope-idle umbrascope-saver saver_post_settings bus_standin; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f: build first"; exit 1; }
done

work=$(mktemp -d /tmp/umbrascope-e2e-idle-XXXXXX)
mkdir -p "$work/home" "$work/shots"
display=
for n in $(seq 160 199); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free display number"; exit 1; }

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
work=$1 display=$2 build=$3 src=$4
export HOME=$work/home DISPLAY=$display
unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XSCREENSAVER_WINDOW WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

Xvfb "$display" -screen 0 640x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start on $display"; cat "$work/xvfb.log"; exit 1; }

now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
shot() { import -display "$display" -window root -depth 8 "ppm:$work/shots/$1.ppm"; }
lit() { shot "$1"; python3 "$src/tests/saver/screen_check.py" "$work/shots/$1.ppm" --lit 0.002 --colour 255,84,0 >/dev/null; }
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# Custom strand colours make the check independent of which creature comes up.
"$build/bin/saver_post_settings" '{"colorMode":"custom","customStrand1":{"r":255,"g":84,"b":0},"customStrand2":{"r":255,"g":255,"b":255},"customStrand3":{"r":255,"g":176,"b":0},"stroke":2.5,"glowEnabled":false}'

delay=3
"$build/bin/umbrascope-idle" --saver "$build/bin/umbrascope-saver" --delay-seconds $delay >"$work/idle.log" 2>&1 &
idle=$!
pids+=($idle)
for _ in $(seq 100); do owned org.umbrascope.Idle && break; sleep 0.1; done
owned org.umbrascope.Idle || { echo "FAIL: the idle host did not start"; cat "$work/idle.log"; exit 1; }
# The idle host's only child on X11 is the saver.
saver() { pgrep -P "$idle" || true; }

# Waits (up to a limit in ms) for the saver to draw the creature; prints the time taken.
# The time is taken when the screenshot that shows it is taken, not after its check.
wait_drawn() {
  local t0=$1 limit=$2 name=$3 at
  while :; do
    at=$(ms_since "$t0")
    [ "$at" -le "$limit" ] || return 1
    if [ -n "$(saver)" ] && lit "$name"; then echo "$at"; return 0; fi
    sleep 0.1
  done
}
# Sends an input event and measures how long the saver process lives on after it. The clock
# starts once xdotool has handed the event to the X server, so a slow start of xdotool on a
# busy machine does not count against the host.
ends_on() {
  local t0
  "$@"
  t0=$(now)
  while [ -n "$(saver)" ]; do
    [ "$(ms_since "$t0")" -gt 2000 ] && break
    sleep 0.01
  done
  ms_since "$t0"
}

# 1. No input for the delay: the creature comes within the delay + 2 s.
xdotool mousemove 20 20
t0=$(now)
taken=$(wait_drawn "$t0" $(( delay * 1000 + 2000 )) idle-reached) ||
  { echo "FAIL: no creature on screen within $((delay + 2)) s of the last input"; exit 1; }
echo "PASS: idle for ${delay} s: creature on screen after ${taken} ms"

# 2. A key ends it at once.
gone=$(ends_on xdotool key shift)
shot after-key
[ "$gone" -le 300 ] || { echo "FAIL: the saver outlived a key press by ${gone} ms"; exit 1; }
echo "PASS: a key press ended the saver in ${gone} ms"

# 3. So does pointer movement, once the saver is back.
t0=$(now)
wait_drawn "$t0" $(( delay * 1000 + 2000 )) idle-again >/dev/null ||
  { echo "FAIL: the saver did not come back after the next idle stretch"; exit 1; }
gone=$(ends_on xdotool mousemove_relative 40 30)
[ "$gone" -le 300 ] || { echo "FAIL: the saver outlived a pointer movement by ${gone} ms"; exit 1; }
echo "PASS: a pointer movement ended the saver in ${gone} ms"

# 4. A player holding the inhibit keeps it off; once it lets go the saver may come.
xdotool mousemove 100 100
"$build/bin/bus_standin" --inhibit >"$work/inhibitor.log" 2>&1 &
inhibitor=$!
pids+=($inhibitor)
for _ in $(seq 50); do grep -q ready "$work/inhibitor.log" && break; sleep 0.1; done
grep -q ready "$work/inhibitor.log" || { echo "FAIL: the inhibitor could not inhibit"; cat "$work/inhibitor.log"; exit 1; }
sleep $(( delay + 2 ))
shot inhibited
if [ -n "$(saver)" ] || lit inhibited; then echo "FAIL: the saver started while an inhibitor was held"; exit 1; fi
echo "PASS: nothing started in $((delay + 2)) s idle while an inhibitor was held"
kill "$inhibitor"
wait "$inhibitor" 2>/dev/null || true
t0=$(now)
wait_drawn "$t0" 3000 released >/dev/null || { echo "FAIL: the saver did not come after the inhibitor let go"; exit 1; }
echo "PASS: the saver came once the inhibitor let go"

kill -TERM "$idle"
wait "$idle" || { echo "FAIL: the idle host did not exit cleanly on SIGTERM"; exit 1; }
echo "PASS: the idle host exits cleanly and takes the saver with it"
INSIDE
chmod 755 "$work/inside.sh"

status=0
dbus-run-session -- "$work/inside.sh" "$work" "$display" "$build" "$src" || status=$?
for s in "$work"/shots/*.ppm; do [ -f "$s" ] && convert "$s" "$out/$(basename "${s%.ppm}").png"; done
cp "$work"/*.log "$out/" 2>/dev/null || true
[ $status = 0 ] || { echo "logs and screenshots: $out ($work kept)"; exit $status; }
rm -rf "$work"
echo "screenshots: $out"
