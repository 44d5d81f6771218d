#!/usr/bin/env bash
# The saver started with no option on a bare X server (no window manager, no screen-saver
# host) covers both monitors by itself: the custom background reaches every corner of the
# screen and a creature is drawn on each monitor. SIGTERM then ends it cleanly.
#   tests/saver/e2e-bare-x.sh BUILD_DIR [OUTPUT_DIR]
# Exits 77 (skipped) when a needed tool is missing.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e-bare-x.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/e2e-bare-x}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in Xvfb xdpyinfo import dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for f in umbrascope-saver saver_post_settings; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f: build first"; exit 1; }
done

work=$(mktemp -d /tmp/umbrascope-e2e-bare-XXXXXX)
mkdir -p "$work/home"
display=
for n in $(seq 200 239); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free display number"; exit 1; }

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
work=$1 display=$2 build=$3 src=$4 out=$5
export HOME=$work/home DISPLAY=$display
unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XSCREENSAVER_WINDOW WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# Two monitors: two screens of one X server.
Xvfb "$display" -screen 0 800x600x24 -screen 1 640x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start on $display"; cat "$work/xvfb.log"; exit 1; }

# A background no pixel of an uncovered screen has, and strand colours to look for.
"$build/bin/saver_post_settings" '{"backgroundMode":"custom","customBackground":{"r":20,"g":60,"b":110},"colorMode":"custom","customStrand1":{"r":255,"g":84,"b":0},"customStrand2":{"r":255,"g":255,"b":255},"customStrand3":{"r":255,"g":176,"b":0},"stroke":2.5,"glowEnabled":false}'

"$build/bin/umbrascope-saver" >"$work/saver.log" 2>&1 &
saver=$!
pids+=($saver)
covered=
for _ in $(seq 30); do
  sleep 0.5
  # Each monitor: the background in its four corners and a creature on it.
  covered=yes
  : >"$work/check.txt"
  for screen in 0 1; do
    import -display "$display.$screen" -window root -depth 8 "ppm:$work/screen$screen.ppm"
    python3 "$src/tests/saver/screen_check.py" "$work/screen$screen.ppm" --background 20,60,110 --lit 0.001 \
      --colour 255,84,0 >>"$work/check.txt" || covered=
  done
  [ -z "$covered" ] || break
done
cp "$work"/screen*.ppm "$out/"
sed 's/^/    /' "$work/check.txt"
[ -n "$covered" ] || { echo "FAIL: the saver does not cover both monitors on a bare X server"; cat "$work/saver.log"; exit 1; }
echo "PASS: with no window manager the saver covers both monitors and draws on each"

kill -TERM "$saver"
for _ in $(seq 30); do kill -0 "$saver" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$saver" 2>/dev/null; then echo "FAIL: the saver ignores SIGTERM"; exit 1; fi
set +e; wait "$saver"; status=$?; set -e
[ "$status" = 0 ] || { echo "FAIL: the saver exits $status on SIGTERM"; cat "$work/saver.log"; exit 1; }
echo "PASS: SIGTERM ends the saver with status 0"
INSIDE

status=0
dbus-run-session -- bash "$work/inside.sh" "$work" "$display" "$build" "$src" "$out" || status=$?
rm -rf "$work"
exit $status
