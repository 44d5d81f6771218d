#!/usr/bin/env bash
# End to end on a headless Wayland compositor (sway with two virtual outputs): the saver
# started with no option covers both outputs full screen, natively on Wayland; and our idle
# host, getting idle time through swayidle, starts it once the session has been idle.
#   tests/saver/e2e-wayland.sh BUILD_DIR [OUTPUT_DIR]
# sway refuses to run as root, so as root the check runs as an unprivileged user of its own.
# Exits 77 (skipped) when a needed tool is missing.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e-wayland.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/e2e-wayland}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in sway swayidle grim convert dbus-run-session dbus-send python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  { echo "skipped: qt6-wayland is not installed"; exit 77; }
for f in umbrascope-saver umbrascope-idle saver_post_settings; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f: build first"; exit 1; }
done

work=$(mktemp -d /tmp/umbrascope-e2e-wayland-XXXXXX)
chmod 755 "$work"
as_user=()
if [ "$(id -u)" = 0 ]; then
  user=umbrascope-e2e
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user=(runuser -u "$user" --)
fi
mkdir -p "$work/home" "$work/run" "$work/shots" "$work/build/bin" "$work/build/resources"
chmod 700 "$work/run"
cp "$build/bin/umbrascope-saver" "$build/bin/umbrascope-idle" "$build/bin/saver_post_settings" "$work/build/bin/"
if [ -s "$build/resources/vyrn.bin" ]; then
  cp -L "$build/resources/vyrn-meta.json" "$build/resources/vyrn.bin" "$work/build/resources/"
else
  cp "$src/tests/fixtures/library/good/"* "$work/build/resources/"
fi
cp "$src/tests/saver/screen_check.py" "$work/"
printf 'output HEADLESS-1 resolution 640x480 position 0 0\noutput HEADLESS-2 resolution 640x480 position 640 0\n' >"$work/sway.config"
if [ ${#as_user[@]} -gt 0 ]; then chown -R "$user" "$work"; fi

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
work=$1
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CURRENT_DESKTOP QT_QPA_PLATFORM
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-1" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-1" ] || { echo "FAIL: sway did not start"; tail "$work/sway.log"; exit 1; }
export WAYLAND_DISPLAY=wayland-1 XDG_CURRENT_DESKTOP=sway

shot() { grim -t ppm "$work/shots/$1.ppm"; }
# Each output is checked on its own half of the layout.
covered() {
  local half
  for half in 0 640; do
    convert "$work/shots/$1.ppm" -crop "640x480+$half+0" +repage "$work/shots/$1-$half.ppm"
    python3 "$work/screen_check.py" "$work/shots/$1-$half.ppm" --lit 0.002 --colour 255,84,0 >/dev/null || return 1
  done
}
"$work/build/bin/saver_post_settings" '{"colorMode":"custom","customStrand1":{"r":255,"g":84,"b":0},"customStrand2":{"r":255,"g":255,"b":255},"customStrand3":{"r":255,"g":176,"b":0},"stroke":2.5,"glowEnabled":false}'

"$work/build/bin/umbrascope-saver" >"$work/saver.log" 2>&1 &
saver=$!
pids+=($saver)
drawn=
for _ in $(seq 20); do
  sleep 0.5
  shot standalone
  if covered standalone; then drawn=yes; break; fi
done
[ -n "$drawn" ] || { echo "FAIL: the saver does not cover both outputs"; cat "$work/saver.log"; exit 1; }
kill -TERM "$saver"
wait "$saver" || { echo "FAIL: the saver did not exit cleanly on SIGTERM"; exit 1; }
echo "PASS: on Wayland the saver covers both outputs full screen and exits cleanly"

# Nothing touches the virtual session's input: swayidle reports it idle after the delay.
"$work/build/bin/umbrascope-idle" --saver "$work/build/bin/umbrascope-saver" --delay-seconds 2 >"$work/idle.log" 2>&1 &
idle=$!
pids+=($idle)
drawn=
for _ in $(seq 20); do
  sleep 0.5
  shot idle
  if covered idle; then drawn=yes; break; fi
done
[ -n "$drawn" ] || { echo "FAIL: the idle host did not start the saver through swayidle"; cat "$work/idle.log"; exit 1; }
echo "PASS: through swayidle the idle host starts the saver after the delay"
kill -TERM "$idle"
wait "$idle" || { echo "FAIL: the idle host did not exit cleanly"; exit 1; }
INSIDE
chmod 755 "$work/inside.sh"

status=0
"${as_user[@]}" dbus-run-session -- "$work/inside.sh" "$work" || status=$?
for s in "$work"/shots/*.ppm; do [ -f "$s" ] && convert "$s" "$out/$(basename "${s%.ppm}").png"; done
cp "$work"/*.log "$out/" 2>/dev/null || true
[ $status = 0 ] || { echo "logs and screenshots: $out ($work kept)"; exit $status; }
rm -rf "$work"
echo "screenshots: $out"
