#!/usr/bin/env bash
# The app and the saver on a private session bus while another process posts a stream of
# hostile settings changes: both must stay alive, keep animating (their playback position
# keeps advancing), keep their frame cost (CPU) normal, and a settings store on the same bus
# must end with the last valid change.
#   broadcast-soak.sh APP SAVER STORE_PEER SENDER [SECONDS]
set -euo pipefail
app=$1 saver=$2 peer=$3 sender=$4 seconds=${5:-20}
command -v dbus-run-session >/dev/null || { echo "no dbus-run-session: skipped"; exit 77; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

run() {
  # Each program with a home of its own, so each keeps its own playback position.
  local name=$1; shift
  mkdir -p "$work/$name"
  env HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/.config" XDG_DATA_HOME="$work/$name/.local/share" "$@"
}
# The same in the background: the subshell becomes the program, so $! is the program's own pid.
start() {
  local name=$1; shift
  mkdir -p "$work/$name"
  exec env HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/.config" XDG_DATA_HOME="$work/$name/.local/share" "$@"
}

timeMs() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["timeMs"])' "$1" 2>/dev/null || echo -1; }
cpuTicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

soak() {
  start app "$app" >"$work/app.log" 2>&1 & local appPid=$!
  start saver "$saver" >"$work/saver.log" 2>&1 & local saverPid=$!
  start peer "$peer" >"$work/peer.log" 2>&1 & local peerPid=$!
  # Whatever way this ends, none of them outlives it.
  trap "kill $appPid $saverPid $peerPid 2>/dev/null || true" EXIT
  local appState="$work/app/.local/share/Umbrascope/state.json"
  local saverState="$work/saver/.local/share/Umbrascope/state.json"
  for _ in $(seq 300); do
    [ -f "$appState" ] && [ -f "$saverState" ] && grep -q ready "$work/peer.log" && break
    sleep 0.2
  done
  [ -f "$appState" ] && [ -f "$saverState" ] || { echo "FAIL: the app or the saver did not start animating"; return 1; }

  local saverCpu0; saverCpu0=$(cpuTicks "$saverPid")
  run sender "$sender" "$seconds"
  sleep 3
  local failed=0
  for p in "app:$appPid" "saver:$saverPid" "peer:$peerPid"; do
    kill -0 "${p#*:}" 2>/dev/null || { echo "FAIL: the ${p%%:*} died"; tail -5 "$work/${p%%:*}.log"; failed=1; }
  done
  [ $failed = 0 ] || return 1

  # Still animating: both positions advance within two seconds.
  local a0 s0 a1 s1
  a0=$(timeMs "$appState"); s0=$(timeMs "$saverState")
  sleep 2.5
  a1=$(timeMs "$appState"); s1=$(timeMs "$saverState")
  python3 -c "import sys; sys.exit(0 if float('$a1') > float('$a0') else 1)" || { echo "FAIL: the app stopped animating ($a0 -> $a1)"; failed=1; }
  python3 -c "import sys; sys.exit(0 if float('$s1') > float('$s0') else 1)" || { echo "FAIL: the saver stopped animating ($s0 -> $s1)"; failed=1; }

  # A normal frame cost: the saver used less than 90 % of one core over the whole soak.
  local saverCpu1 hz elapsed
  saverCpu1=$(cpuTicks "$saverPid"); hz=$(getconf CLK_TCK); elapsed=$((seconds + 6))
  python3 -c "import sys; sys.exit(0 if ($saverCpu1 - $saverCpu0) / $hz < 0.9 * $elapsed else 1)" \
    || { echo "FAIL: the saver kept a core busy"; failed=1; }

  # The last valid change is what a store on the bus ends with (given a moment to catch up).
  local last
  for _ in $(seq 150); do
    last=$(grep '^speed=' "$work/peer.log" | tail -1)
    [[ "$last" == speed=1.25\ * ]] && break
    sleep 0.2
  done
  [[ "$last" == speed=1.25\ * ]] || { echo "FAIL: the store ended with '$last', not speed 1.25"; failed=1; }
  kill "$appPid" "$saverPid" "$peerPid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ $failed = 0 ] && echo "soak passed: app and saver alive and animating, store at speed 1.25"
  return $failed
}

export -f soak run start timeMs cpuTicks
export app saver peer sender seconds work
dbus-run-session -- bash -c soak
