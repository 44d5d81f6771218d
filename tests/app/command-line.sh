#!/usr/bin/env bash
# umbrascope's command line needs no display: --help and --version answer, an unknown option
# prints the usage and exits 2, and without a display the program says so in one line.
#   command-line.sh <build dir> <version>
set -u
bin="$1/bin/umbrascope"
version="$2"
fail() { echo "FAIL: $*"; exit 1; }
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

out=$("$bin" --version 2>&1); rc=$?
[ $rc = 0 ] || fail "--version exited $rc: $out"
[[ "$out" == "umbrascope $version "* ]] || fail "--version printed '$out', not version $version"
out=$("$bin" -v 2>&1) && [[ "$out" == "umbrascope $version "* ]] || fail "-v printed '$out'"

out=$("$bin" --help 2>/dev/null); rc=$?
[ $rc = 0 ] || fail "--help exited $rc"
grep -q '^Usage: umbrascope' <<<"$out" || fail "--help printed no usage: $out"
grep -q -- '--version' <<<"$out" || fail "--help does not mention --version"

for bad in --bogus -x extra; do
  err=$("$bin" "$bad" 2>&1 >/dev/null); rc=$?
  [ $rc = 2 ] || fail "'$bad' exited $rc, not 2"
  grep -q '^Usage: umbrascope' <<<"$err" || fail "'$bad' did not print the usage on stderr"
done

err=$("$bin" 2>&1); rc=$?
[ $rc != 0 ] && [ $rc -lt 128 ] || fail "without a display the exit status was $rc"
[ "$(wc -l <<<"$err")" = 1 ] || fail "without a display it printed more than one line: $err"
grep -q 'display' <<<"$err" || fail "the message does not name the display: $err"
err=$(DISPLAY=:193 "$bin" 2>&1); rc=$?
[ $rc != 0 ] && [ $rc -lt 128 ] || fail "with an unreachable display the exit status was $rc"
grep -q ':193' <<<"$err" || fail "the message does not name the display: $err"
echo "ok"
