#!/usr/bin/env bash
# End to end with the MATE screen saver on a virtual X server: the installer finds it running,
# writes our theme entry and selects it through GSettings; the daemon, activated, shows our
# creature; removal puts the user's GSettings back as they were and leaves no file of ours.
#   tests/saver/e2e-mate.sh BUILD_DIR [OUTPUT_DIR]
# The MATE screen saver runs only programs from its system folders, so the build's saver is
# linked into XScreenSaver's (where the package puts it) for the run, when nothing is there.
# Runs as an unprivileged user of its own when started as root. Exits 77 (skipped) when a
# needed tool is missing or the link cannot be made.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: e2e-mate.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/e2e-mate}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in Xvfb xdpyinfo mate-screensaver mate-screensaver-command gsettings dconf import dbus-run-session dbus-send python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for f in umbrascope-saver saver_install_default saver_post_settings; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f: build first"; exit 1; }
done

hack=/usr/libexec/xscreensaver/umbrascope-saver
linked=
work=$(mktemp -d /tmp/umbrascope-e2e-mate-XXXXXX)
if [ ! -e "$hack" ]; then
  if [ "$(id -u)" != 0 ] || [ ! -d "$(dirname "$hack")" ]; then
    rm -rf "$work"; echo "skipped: $hack is missing and cannot be linked here"; exit 77
  fi
  ln -s "$work/build/bin/umbrascope-saver" "$hack"
  linked=yes
fi
unlink_hack() { if [ -n "$linked" ]; then rm -f "$hack"; fi; }
trap unlink_hack EXIT
chmod 755 "$work"
as_user=()
if [ "$(id -u)" = 0 ]; then
  user=umbrascope-e2e
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user=(runuser -u "$user" --)
fi
mkdir -p "$work/home/.local/share/applications" "$work/shots" "$work/build/bin" "$work/build/resources"
cp "$build/bin/umbrascope-saver" "$build/bin/saver_install_default" "$build/bin/saver_post_settings" "$work/build/bin/"
if [ -s "$build/resources/vyrn.bin" ]; then
  cp -L "$build/resources/vyrn-meta.json" "$build/resources/vyrn.bin" "$work/build/resources/"
else
  cp "$src/tests/fixtures/library/good/"* "$work/build/resources/"
fi
cp "$src/tests/saver/screen_check.py" "$work/"
if [ ${#as_user[@]} -gt 0 ]; then chown -R "$user" "$work"; fi

display=
for n in $(seq 200 240); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "no free display number"; exit 1; }

cat > "$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -euo pipefail
work=$1 display=$2
export DISPLAY=$display XDG_CURRENT_DESKTOP=MATE
unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XSCREENSAVER_WINDOW WAYLAND_DISPLAY GSETTINGS_BACKEND
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

Xvfb "$display" -screen 0 640x480x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start on $display"; exit 1; }

# The user's own choice before Umbrascope arrives, to be found again after removal.
gsettings set org.mate.screensaver lock-enabled false
gsettings set org.mate.screensaver themes "['screensavers-abstractile']"
gsettings set org.mate.screensaver mode random
dconf dump /org/mate/screensaver/ >"$work/gsettings-before"

mate-screensaver --no-daemon >"$work/mate-screensaver.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do mate-screensaver-command -q >/dev/null 2>&1 && break; sleep 0.1; done

shot() { import -display "$display" -window root -depth 8 "ppm:$work/shots/$1.ppm"; }
"$work/build/bin/saver_post_settings" '{"colorMode":"custom","customStrand1":{"r":255,"g":84,"b":0},"customStrand2":{"r":255,"g":255,"b":255},"customStrand3":{"r":255,"g":176,"b":0},"stroke":2.5,"glowEnabled":false}'
"$work/build/bin/saver_install_default"
gsettings get org.mate.screensaver themes
# The daemon notices a new theme entry through its menu monitor, a moment later.
sleep 3
mate-screensaver-command --activate

drawn=
for _ in $(seq 30); do
  sleep 0.5
  shot activated
  if python3 "$work/screen_check.py" "$work/shots/activated.ppm" --lit 0.002 --colour 255,84,0 >"$work/check.txt"; then drawn=yes; break; fi
done
cat "$work/check.txt"
[ -n "$drawn" ] || { echo "FAIL: the MATE screen saver did not show our creature"; exit 1; }
echo "PASS: the MATE screen saver runs our saver and the creature is on screen"
mate-screensaver-command --deactivate >/dev/null 2>&1 || true

"$work/build/bin/saver_install_default" --remove
dconf dump /org/mate/screensaver/ >"$work/gsettings-after"
cmp "$work/gsettings-before" "$work/gsettings-after" ||
  { diff "$work/gsettings-before" "$work/gsettings-after" || true; echo "FAIL: removal did not give the MATE settings back"; exit 1; }
for left in "$HOME/.local/share/umbrascope" "$HOME/.local/share/applications/screensavers"; do
  [ ! -e "$left" ] || { find "$left"; echo "FAIL: files of ours left behind"; exit 1; }
done
echo "PASS: removal gives the MATE settings back as they were and leaves nothing of ours"
INSIDE
chmod 755 "$work/inside.sh"

status=0
"${as_user[@]}" env HOME="$work/home" dbus-run-session -- "$work/inside.sh" "$work" "$display" || status=$?
for s in "$work"/shots/*.ppm; do [ -f "$s" ] && convert "$s" "$out/$(basename "${s%.ppm}").png"; done
cp "$work"/*.log "$out/" 2>/dev/null || true
[ $status = 0 ] || { echo "logs and screenshots: $out ($work kept)"; exit $status; }
rm -rf "$work"
echo "screenshots: $out"
