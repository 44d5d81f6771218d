#!/usr/bin/env bash
# Starts the real umbrascope on a virtual X server: the settings window appears and animates,
# a second launch hands over to it and leaves one window, closing the window ends the program,
# SIGTERM ends it cleanly with its position saved, and "Quit Umbrascope" (Ctrl+Q) ends it.
# Exit 77 (skipped) without Xvfb, xdotool or ImageMagick.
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

ends() {  # waits for the program to end; sets status to its exit status, or "running"
  status=running
  for _ in $(seq 1 50); do
    if ! kill -0 "$app" 2>/dev/null; then wait "$app"; status=$?; return; fi
    sleep 0.2
  done
}

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  timeout 15 "$bin" >"$work/second.log" 2>&1 || fail "the second launch did not hand over and exit"
  sleep 0.5
  [ "$(xdotool search --onlyvisible --name '^Umbrascope$' | wc -l)" = 1 ] || fail "the second launch opened another window"
  kill -0 "$app" 2>/dev/null || fail "the second launch ended the first"
fi

# Closing the last window ends the program.
xdotool windowfocus --sync "$win" key --clearmodifiers ctrl+w
ends
[ "$status" = 0 ] || { cat "$work/app.log"; fail "closing the window: exit status $status"; }

# SIGTERM: a clean end that keeps the position.
state="$XDG_DATA_HOME/Umbrascope/state.json"
"$bin" >"$work/app.log" 2>&1 &
app=$!
win=$(find_window) || { cat "$work/app.log"; fail "the settings window did not appear again"; }
sleep 1
rm -f "$state"
kill -TERM "$app"
ends
[ "$status" = 0 ] || { cat "$work/app.log"; fail "SIGTERM: exit status $status"; }
[ -s "$state" ] || fail "SIGTERM did not save the playback position"

"$bin" >"$work/app.log" 2>&1 &
app=$!
win=$(find_window) || { cat "$work/app.log"; fail "the settings window did not appear again"; }
xdotool windowfocus --sync "$win" key --clearmodifiers ctrl+q
ends
[ "$status" = 0 ] || { cat "$work/app.log"; fail "Quit Umbrascope: exit status $status"; }
echo "ok"
INNER

xvfb-run -a -s '-screen 0 1280x860x24 -noreset' bash "$work/inner.sh" "$bin" "$work"
