#!/usr/bin/env bash
# End to end on a virtual X server: registers the saver with XScreenSaver through the installer,
# has the daemon start it, checks the screen shows the creature in its strand colours, then
# changes the settings from another process and checks the saver follows within a second;
# embeds it in a window of another program and checks it follows that window's size; finally
# removes it again and checks ~/.xscreensaver is byte for byte what it was before.
#   tests/saver/e2e-saver.sh BUILD_DIR [OUTPUT_DIR]
# XScreenSaver refuses to start programs for root, so as root the check runs as an
# unprivileged user of its own. Exits 77 (skipped) when a needed tool is missing.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e-saver.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/e2e-saver}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in Xvfb xscreensaver xscreensaver-command xdpyinfo xmessage xdotool import dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for f in umbrascope-saver saver_install_default saver_post_settings; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f: build first"; exit 1; }
done

work=$(mktemp -d /tmp/umbrascope-e2e-XXXXXX)
chmod 755 "$work"
as_user=()
if [ "$(id -u)" = 0 ]; then
  user=umbrascope-e2e
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user=(runuser -u "$user" --)
fi
mkdir -p "$work/home" "$work/shots"
cp "$src/tests/fixtures/install/xscreensaver-debian-default" "$work/home/.xscreensaver"
cp "$work/home/.xscreensaver" "$work/xscreensaver-before"
# The build's programs and library, copied so the installer can read them whoever runs the check.
mkdir -p "$work/build/bin" "$work/build/resources"
cp "$build/bin/umbrascope-saver" "$build/bin/saver_install_default" "$build/bin/saver_post_settings" "$work/build/bin/"
cp "$src/tests/saver/screen_check.py" "$work/"
if [ -s "$build/resources/vyrn.bin" ]; then
  cp -L "$build/resources/vyrn-meta.json" "$build/resources/vyrn.bin" "$work/build/resources/"
else
  echo "note: the build holds no shape library; using the test library"
  cp "$src/tests/fixtures/library/good/"* "$work/build/resources/"
fi
if [ ${#as_user[@]} -gt 0 ]; then chown -R "$user" "$work"; fi

display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free display number"; exit 1; }

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
work=$1 display=$2
export HOME=$work/home DISPLAY=$display
unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XSCREENSAVER_WINDOW
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

Xvfb "$display" -screen 0 800x600x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shot() { import -display "$display" -window root -depth 8 "ppm:$work/shots/$1.ppm"; }
check() { python3 "$work/screen_check.py" "$work/shots/$1.ppm" "${@:2}"; }

# Custom strand colours make the check independent of which creature comes up.
first='{"colorMode":"custom","customStrand1":{"r":255,"g":84,"b":0},"customStrand2":{"r":255,"g":255,"b":255},"customStrand3":{"r":255,"g":176,"b":0},"stroke":2.5,"glowEnabled":false}'
"$work/build/bin/saver_post_settings" "$first"
xscreensaver -no-splash >"$work/xscreensaver.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xscreensaver-command -time >/dev/null 2>&1 && break; sleep 0.1; done
"$work/build/bin/saver_install_default"
grep -n '^mode:\|^selected:\|Umbrascope' "$HOME/.xscreensaver"
xscreensaver-command -activate

drawn=
for i in $(seq 40); do
  sleep 0.5
  shot activated
  if check activated --lit 0.002 --colour 255,84,0 --colour 255,176,0 >"$work/check-activated.txt"; then drawn=yes; break; fi
done
cat "$work/check-activated.txt"
[ -n "$drawn" ] || { echo "FAIL: no creature in the strand colours on screen"; exit 1; }
echo "PASS: the daemon runs the saver and the creature is on screen"

second='{"colorMode":"custom","customStrand1":{"r":0,"g":200,"b":255},"customStrand2":{"r":0,"g":200,"b":255},"customStrand3":{"r":0,"g":200,"b":255},"stroke":2.5,"glowEnabled":false,"backgroundMode":"custom","customBackground":{"r":30,"g":60,"b":120}}'
"$work/build/bin/saver_post_settings" --broadcast "$second"
sleep 1
shot changed
if ! check changed --background 30,60,120 --lit 0.002 --colour 0,200,255; then
  echo "FAIL: the saver did not follow the broadcast settings within a second"
  exit 1
fi
echo "PASS: the saver follows a broadcast settings change within a second"

xscreensaver-command -exit >/dev/null 2>&1 || true
sleep 1
xmessage -geometry 300x200+0+0 -bg black -fg black " " &
pids+=($!)
host=
for _ in $(seq 50); do host=$(xdotool search --name '^xmessage$' 2>/dev/null | head -1 || true); [ -n "$host" ] && break; sleep 0.1; done
[ -n "$host" ] || { echo "FAIL: no host window"; exit 1; }
"$work/build/bin/umbrascope-saver" --window-id "$host" >"$work/embedded.log" 2>&1 &
saver=$!
pids+=($saver)
sleep 2
shot embedded-small
check embedded-small --lit 0.1 --within 0,0,302,202 ||
  { echo "FAIL: the embedded saver does not fill just its host window"; exit 1; }
xdotool windowsize "$host" 800 600
sleep 1
shot embedded-large
check embedded-large --lit 0.9 --beyond 0,0,302,202 ||
  { echo "FAIL: the embedded saver did not follow its host window's new size"; exit 1; }
kill -TERM "$saver"
wait "$saver" || { echo "FAIL: the saver did not exit cleanly on SIGTERM"; exit 1; }
echo "PASS: the embedded saver follows its window's size and exits cleanly on SIGTERM"

"$work/build/bin/saver_install_default" --remove
cmp "$work/xscreensaver-before" "$HOME/.xscreensaver" ||
  { diff "$work/xscreensaver-before" "$HOME/.xscreensaver" || true; echo "FAIL: removal changed ~/.xscreensaver"; exit 1; }
[ ! -e "$HOME/.local/share/umbrascope" ] || { find "$HOME/.local/share/umbrascope"; echo "FAIL: files of ours left behind"; exit 1; }
echo "PASS: removal gives ~/.xscreensaver back byte for byte and leaves nothing of ours"
INSIDE
chmod 755 "$work/inside.sh"

status=0
"${as_user[@]}" dbus-run-session -- "$work/inside.sh" "$work" "$display" || status=$?
for s in activated changed embedded-small embedded-large; do
  [ -f "$work/shots/$s.ppm" ] && convert "$work/shots/$s.ppm" "$out/$s.png"
done
cp "$work"/*.log "$out/" 2>/dev/null || true
[ $status = 0 ] || { echo "logs and screenshots: $out ($work kept)"; exit $status; }
rm -rf "$work"
echo "screenshots: $out"
