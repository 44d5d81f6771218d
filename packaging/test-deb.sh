#!/usr/bin/env bash
# The Debian package, end to end, from a built tree (the one the tests ran in):
#   1. the desktop entries, metainfo, man pages, XScreenSaver page and icons through the real
#      validators;
#   2. a staging install (DESTDIR): its layout, and its programs run from there;
#   3. cpack: the .deb and its -dbgsym, stripped programs, fields, lintian, sizes;
#   4. apt-get install of the .deb; the installed programs run (the app's window, a rendered
#      frame, the saver in a window of another program and under the XScreenSaver daemon, the
#      saver's page in XScreenSaver's settings program);
#   5. apt-get remove --purge: nothing of ours left, XScreenSaver's own files untouched.
#   packaging/test-deb.sh BUILD_DIR [OUTPUT_DIR]    (screenshots: BUILD_DIR/test-deb by default)
# Installs and removes a system package: run it as root (CI) or with sudo at hand. The display
# checks run as an unprivileged user of their own, as XScreenSaver starts nothing for root.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: test-deb.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$build/test-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

passed=0
failed=0
step() { printf '\n== %s\n' "$*"; }
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
  echo "$passed passed, $failed failed"
  echo "work folder kept: $work"
  exit 1
}

if dpkg-query -W -f='${Status}' umbrascope 2>/dev/null | grep -q "install ok"; then
  echo "umbrascope is installed on this machine; this check installs and purges it. Remove it first."
  exit 1
fi

work=$(mktemp -d /tmp/umbrascope-deb-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A checker's own output, indented under the step; the checker's status is returned.
quote() { sed 's/^/    /'; }
quoted() {
  local status=0
  "$@" >"$work/quoted.txt" 2>&1 || status=$?
  quote <"$work/quoted.txt"
  return $status
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt: configure first"; exit 1; }

step "Build for /usr"
# A package build is configured for the prefix it installs to. Programs find their data
# relative to their own folder, so this recompiles nothing; it regenerates the man pages.
start=$(date +%s)
cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >"$work/configure.log"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >"$work/build.log"
echo "configured and built in $(($(date +%s) - start)) s"

step "Staging install"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" >"$work/install.log"
[ "$(ls "$stage")" = usr ] || fail "the install wrote outside the prefix: $(ls "$stage")"
for f in usr/bin/umbrascope usr/bin/umbrascope-render usr/libexec/umbrascope/umbrascope-saver \
  usr/libexec/xscreensaver/umbrascope-saver usr/share/umbrascope/vyrn-meta.json usr/share/umbrascope/vyrn.bin \
  usr/share/umbrascope/CREDITS.md usr/share/umbrascope/LICENSE usr/share/doc/umbrascope/copyright \
  usr/share/doc/umbrascope/changelog.Debian.gz \
  usr/share/applications/org.umbrascope.Umbrascope.desktop usr/share/applications/screensavers/umbrascope.desktop \
  usr/share/metainfo/org.umbrascope.Umbrascope.metainfo.xml usr/share/xscreensaver/config/umbrascope-saver.xml \
  usr/share/icons/hicolor/scalable/apps/org.umbrascope.Umbrascope.svg \
  usr/share/icons/hicolor/symbolic/apps/org.umbrascope.Umbrascope-symbolic.svg \
  usr/share/man/man1/umbrascope.1.gz usr/share/man/man1/umbrascope-render.1.gz usr/share/man/man6/umbrascope-saver.6.gz; do
  [ -e "$stage/$f" ] || fail "the install lacks /$f"
done
[ "$(readlink "$stage/usr/libexec/xscreensaver/umbrascope-saver")" = ../umbrascope/umbrascope-saver ] ||
  fail "the XScreenSaver hack is not a relative link to the saver"
grep -qx "Exec=/usr/libexec/umbrascope/umbrascope-saver" "$stage/usr/share/applications/screensavers/umbrascope.desktop" ||
  fail "MATE's theme entry does not run the installed saver"
compiled=$(find "$stage/usr/share" -type f -exec file {} + | grep -E ': +ELF' || true)
[ -z "$compiled" ] || fail "compiled files under share: $compiled"
pass "the install puts everything under the prefix, programs in bin and libexec, nothing compiled under share"

step "Validators"
quoted desktop-file-validate "$stage/usr/share/applications/org.umbrascope.Umbrascope.desktop" ||
  fail "desktop-file-validate rejects the desktop entry"
# Only hints are allowed for the theme entry: its Screensaver category is MATE's own.
desktop-file-validate "$stage/usr/share/applications/screensavers/umbrascope.desktop" >"$work/dfv.txt" 2>&1 ||
  { quote <"$work/dfv.txt"; fail "desktop-file-validate rejects MATE's theme entry"; }
quote <"$work/dfv.txt"
! grep -v ': hint: ' "$work/dfv.txt" | grep -q . || fail "desktop-file-validate warns about MATE's theme entry"
grep -qx "StartupWMClass=umbrascope" "$stage/usr/share/applications/org.umbrascope.Umbrascope.desktop" ||
  fail "the desktop entry has no StartupWMClass=umbrascope"
pass "desktop-file-validate accepts both desktop entries"

quoted appstreamcli validate --no-net "$stage/usr/share/metainfo/org.umbrascope.Umbrascope.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
grep -q "<release version=\"$version\"" "$stage/usr/share/metainfo/org.umbrascope.Umbrascope.metainfo.xml" ||
  fail "the metainfo has no release $version"
pass "appstreamcli validate accepts the metainfo, whose newest release is $version"

for page in "$stage"/usr/share/man/man*/*.gz; do
  name=$(basename "$page" .gz)
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/$name.txt" 2>"$work/$name.err" ||
    fail "man cannot format $name"
  [ ! -s "$work/$name.err" ] || { quote <"$work/$name.err"; fail "man warns about $name"; }
  grep -q "^NAME" "$work/$name.txt" && grep -q "^SYNOPSIS" "$work/$name.txt" || fail "$name lacks NAME or SYNOPSIS"
  quoted lexgrog "$page" || fail "lexgrog cannot read the NAME section of $name"
done
pass "man -l formats the three man pages without a warning, lexgrog reads their names"

# Every option a program's --help names is in its man page.
for program in usr/bin/umbrascope-render:umbrascope-render.1 usr/libexec/umbrascope/umbrascope-saver:umbrascope-saver.6; do
  exe=$stage/${program%%:*}
  page=$work/${program##*:}.txt
  for option in $("$exe" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -qe "$option\b" "$page" || fail "${program##*:} does not describe $option"
  done
done
pass "the man pages describe every option the programs' --help names"

quoted python3 "$src/packaging/check-xscreensaver-config.py" "$stage/usr/share/xscreensaver/config/umbrascope-saver.xml" \
  --program "$stage/usr/libexec/umbrascope/umbrascope-saver" ||
  fail "the XScreenSaver page does not parse as its settings program reads it"
pass "the XScreenSaver page parses as its settings program reads it, and the saver accepts its switches"

for png in "$stage"/usr/share/icons/hicolor/*x*/apps/org.umbrascope.Umbrascope.png; do
  want=$(basename "$(dirname "$(dirname "$png")")")
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "$want" ] || fail "$png is $got"
done
count=$(ls "$stage"/usr/share/icons/hicolor/*x*/apps/org.umbrascope.Umbrascope.png | wc -l)
[ "$count" -ge 8 ] || fail "only $count icon sizes"
xmllint --noout "$stage"/usr/share/icons/hicolor/*/apps/*.svg || fail "an icon SVG does not parse"
pass "$count hicolor PNG sizes, each its size; scalable and symbolic SVGs parse"

step "Display for the program checks"
user=umbrascope-pkgtest
id "$user" >/dev/null 2>&1 || $SUDO useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
as_user=(runuser -u "$user" --)
[ "$(id -u)" = 0 ] || as_user=(sudo -u "$user")
# Xvfb picks a free display itself and writes its number once it accepts clients.
"${as_user[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
display=:$(head -1 "$work/display")
export DISPLAY=$display
xdpyinfo >/dev/null 2>&1 || fail "cannot reach Xvfb on $display"
echo "Xvfb on $display"
# A private session bus for the programs run here, so none starts one of its own.
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
cp "$src/tests/saver/screen_check.py" "$work/"
mkdir -p "$work/shots"
shot() { import -display "$display" -window root -depth 8 "ppm:$work/shots/$1.ppm"; }
keep() { convert "$work/shots/$1.ppm" "$out/$1.png"; }
check() { python3 "$work/screen_check.py" "$work/shots/$1.ppm" "${@:2}"; }

# The saver, run from ROOT (a staging tree or /), draws into a window of another program.
saver_in_window() {
  local saver=$1 name=$2 host saver_pid
  xmessage -geometry 400x300+0+0 -bg black -fg black " " 2>/dev/null &
  local host_pid=$!
  pids+=($host_pid)
  host=
  for _ in $(seq 50); do host=$(xdotool search --name '^xmessage$' 2>/dev/null | head -1 || true); [ -n "$host" ] && break; sleep 0.1; done
  [ -n "$host" ] || fail "no host window for the saver"
  HOME=$work/home-$name XDG_CONFIG_HOME=$work/home-$name/.config XDG_DATA_HOME=$work/home-$name/.local/share \
    "$saver" -window-id "$host" >"$work/saver-$name.log" 2>&1 &
  saver_pid=$!
  pids+=($saver_pid)
  local drawn=
  for _ in $(seq 40); do
    sleep 0.5
    shot "saver-$name"
    if check "saver-$name" --lit 0.003 --within 0,0,402,302 >"$work/check-saver-$name.txt"; then drawn=yes; break; fi
  done
  quote <"$work/check-saver-$name.txt"
  [ -n "$drawn" ] || { cat "$work/saver-$name.log"; fail "the $name saver drew no creature into its window"; }
  keep "saver-$name"
  kill -TERM "$saver_pid"
  wait "$saver_pid" || fail "the $name saver did not exit cleanly on SIGTERM"
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
}

# umbrascope-render draws one frame with the installed library (no warning about it).
render_frame() {
  local render=$1 name=$2
  "$render" --size 640x360 --clock 2500 --output "$work/frame-$name.png" 2>"$work/render-$name.err" ||
    { cat "$work/render-$name.err"; fail "the $name umbrascope-render failed"; }
  [ ! -s "$work/render-$name.err" ] || { cat "$work/render-$name.err"; fail "the $name umbrascope-render warned"; }
  convert "$work/frame-$name.png" -depth 8 "ppm:$work/shots/frame-$name.ppm"
  quoted check "frame-$name" --lit 0.003 || fail "the $name umbrascope-render drew no creature"
}

step "Programs run from the staging install"
render_frame "$stage/usr/bin/umbrascope-render" staged
pass "the staged umbrascope-render renders a frame from the staged library"
saver_in_window "$stage/usr/libexec/umbrascope/umbrascope-saver" staged
pass "the staged umbrascope-saver draws into another program's window from the staged library"

step "Package"
rm -rf "$build/packages"
start=$(date +%s)
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
echo "cpack took $(($(date +%s) - start)) s"
deb=$(ls "$build"/packages/umbrascope_"$version"-*_*.deb)
dbgsym=$(ls "$build"/packages/umbrascope-dbgsym_"$version"-*_*.ddeb 2>/dev/null || true)
ls -l "$build/packages" | quote
dpkg-deb --info "$deb" | grep -v '^ new\|^  size\|^ *[0-9]* bytes' | quote
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = umbrascope ] || fail "the package is called $(field Package)"
[ "$(field Section)" = x11 ] || fail "the section is $(field Section)"
field Depends | grep -q 'libqt6widgets6' || fail "shlibdeps did not compute the dependencies: $(field Depends)"
pass "umbrascope $(field Version): section $(field Section), dependencies from shlibdeps"

mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
for exe in usr/bin/umbrascope usr/bin/umbrascope-render usr/libexec/umbrascope/umbrascope-saver; do
  file "$work/deb/$exe" | grep -q ', stripped' || fail "$exe is not stripped: $(file "$work/deb/$exe")"
done
[ -n "$dbgsym" ] || fail "no -dbgsym package"
mkdir -p "$work/dbgsym"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
for exe in usr/bin/umbrascope usr/bin/umbrascope-render usr/libexec/umbrascope/umbrascope-saver; do
  id=$(readelf -n "$work/deb/$exe" | sed -n 's/.*Build ID: //p')
  [ -n "$id" ] || fail "$exe has no build id"
  [ -s "$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug info for $exe (build id $id)"
done
pass "the programs are stripped; their debug info is in $(basename "$dbgsym"), by build id"

# Debian's own package checker: no error and no warning. An initial upload to Debian closes
# its "intent to package" bug, which a package built here has none of.
quoted lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" ||
  fail "lintian finds errors or warnings"
pass "lintian finds no error and no warning"

step "Sizes"
installed_kb=$(field Installed-Size)
echo "    package $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installed $installed_kb KiB"
echo "    debug info $(basename "$dbgsym"): $(du -k "$dbgsym" | cut -f1) KiB"
for f in usr/bin/umbrascope usr/bin/umbrascope-render usr/libexec/umbrascope/umbrascope-saver \
  usr/share/umbrascope/vyrn.bin usr/share/umbrascope/vyrn-meta.json; do
  printf '    %-45s %6d KiB\n' "/$f" "$(du -k "$work/deb/$f" | cut -f1)"
done
[ "$installed_kb" -lt 10240 ] || fail "the package installs $installed_kb KiB, over 10 MiB"
pass "installed size $installed_kb KiB, under 10 MiB"

step "Install with apt"
# What exists of ours before, to compare after the purge; XScreenSaver's system settings too.
ours() {
  { find /usr /etc /var /opt \( -path /var/tmp -o -path "$src" -o -path "$build" \) -prune \
      -o -iname '*umbrascope*' -print 2>/dev/null || true; } | sort
}
ours >"$work/ours-before.txt"
sha256sum /etc/X11/app-defaults/XScreenSaver* >"$work/app-defaults.sha" 2>/dev/null || true
start=$(date +%s)
apt_get install -y "$deb" >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install failed"; }
echo "apt-get install took $(($(date +%s) - start)) s"
dpkg-query -W -f='${Status} ${Version}\n' umbrascope | quote
pass "apt-get install ./$(basename "$deb")"

step "Installed programs"
app_home=$work/home-app
mkdir -p "$app_home"
chown -R "$user" "$work"
# umbrascope --version, where the app has it; an app without it opens its window instead.
"${as_user[@]}" env HOME="$app_home" QT_QPA_PLATFORM=offscreen dbus-run-session -- timeout 20 umbrascope --version \
  >"$work/version.txt" 2>"$work/version.err" && status=0 || status=$?
if [ "$status" = 0 ] && grep -q "$version" "$work/version.txt"; then
  quote <"$work/version.txt"
  pass "umbrascope --version says $version"
elif [ "$status" = 124 ]; then
  echo "    note: this umbrascope has no --version yet (it started the app instead)"
else
  cat "$work/version.txt" "$work/version.err"
  fail "umbrascope --version exited $status"
fi

# The app's window: it opens, carries the class the desktop entry names, and animates.
"${as_user[@]}" dbus-run-session -- env HOME="$app_home" DISPLAY="$display" umbrascope >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
win=
for _ in $(seq 100); do win=$(xdotool search --onlyvisible --name '^Umbrascope$' 2>/dev/null | head -1 || true); [ -n "$win" ] && break; sleep 0.2; done
[ -n "$win" ] || { cat "$work/app.log"; fail "the installed umbrascope opened no window"; }
xprop -id "$win" WM_CLASS | quote
xprop -id "$win" WM_CLASS | grep -q '"umbrascope"' || fail "the window's class is not umbrascope"
sleep 1.5
shot app-a
sleep 0.7
shot app-b
changed=$(compare -metric AE "$work/shots/app-a.ppm" "$work/shots/app-b.ppm" null: 2>&1 | cut -d' ' -f1 || true)
[ "${changed%%.*}" -gt 200 ] 2>/dev/null || fail "the installed app's preview does not animate ($changed pixels changed)"
keep app-b
xdotool windowfocus --sync "$win" key --clearmodifiers ctrl+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app" 2>/dev/null && fail "Quit Umbrascope did not end the installed app"
wait "$app" || { cat "$work/app.log"; fail "the installed app did not exit cleanly"; }
pass "the installed umbrascope opens its window (class umbrascope) and its preview animates"

render_frame /usr/bin/umbrascope-render installed
pass "the installed umbrascope-render renders a frame with the installed library"
saver_in_window /usr/libexec/umbrascope/umbrascope-saver installed
pass "the installed umbrascope-saver draws into another program's window"

step "XScreenSaver"
xss_home=$work/home-xss
mkdir -p "$xss_home"
# The one line the app's "use as screen saver" action adds for a user; the bare name is found
# through XScreenSaver's hack folder.
cat >"$xss_home/.xscreensaver" <<'EOF'
mode:		one
selected:	0
splash:		False
fade:		False
unfade:		False
programs:	"Umbrascope" umbrascope-saver --root	\n
EOF
chown -R "$user" "$xss_home"
resolved=$("${as_user[@]}" env PATH="/usr/libexec/xscreensaver:$PATH" sh -c 'command -v umbrascope-saver')
[ "$(readlink -f "$resolved")" = /usr/libexec/umbrascope/umbrascope-saver ] ||
  fail "the name umbrascope-saver resolves to $resolved on XScreenSaver's path"
echo "    umbrascope-saver on XScreenSaver's path: $resolved -> $(readlink -f "$resolved")"

"${as_user[@]}" env HOME="$xss_home" DISPLAY="$display" NO_AT_BRIDGE=1 dbus-run-session -- xscreensaver -no-splash \
  >"$work/xscreensaver.log" 2>&1 &
daemon=$!
pids+=($daemon)
for _ in $(seq 100); do "${as_user[@]}" env HOME="$xss_home" DISPLAY="$display" xscreensaver-command -time >/dev/null 2>&1 && break; sleep 0.1; done
"${as_user[@]}" env HOME="$xss_home" DISPLAY="$display" xscreensaver-command -activate | quote
drawn=
for _ in $(seq 40); do
  sleep 0.5
  shot xscreensaver
  if check xscreensaver --lit 0.003 >"$work/check-xss.txt"; then drawn=yes; break; fi
done
quote <"$work/check-xss.txt"
[ -n "$drawn" ] || { cat "$work/xscreensaver.log"; fail "the XScreenSaver daemon did not run the installed saver"; }
keep xscreensaver
"${as_user[@]}" env HOME="$xss_home" DISPLAY="$display" xscreensaver-command -exit >/dev/null 2>&1 || true
wait "$daemon" 2>/dev/null || true
pass "the XScreenSaver daemon runs the installed saver by name and it draws"

# The settings program reads the saver's page for the selected entry, and has nothing to say.
"${as_user[@]}" env HOME="$xss_home" DISPLAY="$display" NO_AT_BRIDGE=1 dbus-run-session -- \
  strace -f -e trace=openat -o "$work/settings.trace" timeout 8 xscreensaver-settings >"$work/settings.log" 2>&1 &
settings=$!
sleep 6
shot xscreensaver-settings
keep xscreensaver-settings
wait "$settings" || true
grep -q 'config/umbrascope-saver.xml", O_RDONLY) = [0-9]' "$work/settings.trace" ||
  fail "xscreensaver-settings did not read umbrascope-saver.xml"
if grep 'WARNING' "$work/settings.log" | quote | grep .; then fail "xscreensaver-settings warns"; fi
pass "xscreensaver-settings reads the saver's page without a warning"

step "Remove with apt"
start=$(date +%s)
apt_get remove --purge -y umbrascope >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log"; fail "apt-get remove failed"; }
echo "apt-get remove --purge took $(($(date +%s) - start)) s"
! dpkg-query -W -f='${Status}' umbrascope 2>/dev/null | grep -q "install ok" || fail "umbrascope is still installed"
ours >"$work/ours-after.txt"
left=$(comm -13 "$work/ours-before.txt" "$work/ours-after.txt")
[ -z "$left" ] || fail "left behind: $left"
while read -r path; do
  [ -d "$work/deb/$path" ] && continue
  [ ! -e "/$path" ] && [ ! -L "/$path" ] || fail "/$path is still there"
done < <(cd "$work/deb" && find . -mindepth 1 | sed 's|^\./||')
sha256sum -c --quiet "$work/app-defaults.sha" || fail "XScreenSaver's app-defaults changed"
! grep -rqi umbrascope /etc/X11/app-defaults /usr/share/xscreensaver /usr/libexec/xscreensaver 2>/dev/null ||
  fail "XScreenSaver's folders still mention umbrascope"
pass "nothing of ours is left; XScreenSaver's own settings are as before"

# A user with no entry of their own sees XScreenSaver's list as it was: nothing of ours.
fresh=$work/home-fresh
mkdir -p "$fresh"
chown "$user" "$fresh"
"${as_user[@]}" env HOME="$fresh" DISPLAY="$display" NO_AT_BRIDGE=1 dbus-run-session -- \
  strace -f -e trace=openat,execve -o "$work/settings-after.trace" timeout 8 xscreensaver-settings \
  >"$work/settings-after.log" 2>&1 || true
! grep -q 'umbrascope-saver' "$work/settings-after.trace" "$work/settings-after.log" ||
  fail "after removal XScreenSaver's settings still look for umbrascope"
pass "after removal XScreenSaver's settings show no entry of ours"

rm -rf "$work"
echo
echo "screenshots: $out"
echo "$passed passed, $failed failed"
