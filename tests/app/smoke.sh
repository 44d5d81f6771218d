#!/usr/bin/env bash
# Starts the real umbrascope on a virtual X server: the settings window appears and animates,
# closing it leaves the program running, a second launch brings the window back, and
# "Quit Umbrascope" (Ctrl+Q) ends it. Exit 77 (skipped) without Xvfb, xdotool or ImageMagick.
set -u
bin="$1/bin/umbrascope"
for tool in xvfb-run xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
[ -x "$bin" ] || { echo "no $bin"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

cat > "$work/inner.sh" <<'INNER'
set -u
bin="$1"; work="$2"
fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && kill "$app" 2>/dev/null; exit 1; }
find_window() {
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name '^Umbrascope$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

"$bin" >"$work/app.log" 2>&1 &
app=$!
win=$(find_window) || fail "the settings window did not appear"
sleep 1.5
import -window root "$work/a.png" || fail "no screenshot"
sleep 0.7
import -window root "$work/b.png" || fail "no screenshot"
changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1)
echo "pixels changed between two screenshots: $changed"
[ "${changed%%.*}" -gt 200 ] 2>/dev/null || fail "the preview is not drawing frames"

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  xdotool windowfocus --sync "$win" key --clearmodifiers ctrl+w
  sleep 1
  xdotool search --onlyvisible --name '^Umbrascope$' >/dev/null 2>&1 && fail "Close left the window open"
  kill -0 "$app" 2>/dev/null || fail "closing the window ended the program"
  timeout 15 "$bin" >"$work/second.log" 2>&1 || fail "the second launch did not hand over and exit"
  win=$(find_window) || fail "the second launch did not bring the window back"
fi

xdotool windowfocus --sync "$win" key --clearmodifiers ctrl+q
for _ in $(seq 1 50); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.2
done
kill -0 "$app" 2>/dev/null && fail "Quit Umbrascope did not end the program"
wait "$app"
status=$?
[ "$status" = 0 ] || { cat "$work/app.log"; fail "exit status $status"; }
echo "ok"
INNER

xvfb-run -a -s '-screen 0 1280x860x24' bash "$work/inner.sh" "$bin" "$work"
