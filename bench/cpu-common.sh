# Shared by bench/saver-cpu.sh and bench/app-cpu.sh (sourced, not run): a scratch folder removed
# on exit with every process started, the style presets as settings documents, CPU ticks from
# /proc and a virtual X server with openbox.

hz=$(getconf CLK_TCK)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The preset's fields, as the settings document stores them (the other fields keep their defaults).
preset_json() {
  case "$1" in
    classic) echo '{"speed":1.0,"holdSeconds":5.0,"morphSeconds":2.0,"scale":1.0,"stroke":1.0,"tilt":0.18,"noise":0.03,"ripple":0.02,"spread":0.05,"breathing":true,"colorMode":"vyrn","backgroundMode":"pureBlack","glowEnabled":false}' ;;
    chill) echo '{"speed":0.65,"holdSeconds":8.0,"morphSeconds":3.2,"scale":0.94,"stroke":0.92,"tilt":0.12,"noise":0.018,"ripple":0.012,"spread":0.04,"breathing":true,"colorMode":"vyrn","backgroundMode":"pureBlack","glowEnabled":true,"glowIntensity":0.45}' ;;
    lively) echo '{"speed":1.55,"holdSeconds":2.5,"morphSeconds":1.3,"scale":1.06,"stroke":1.12,"tilt":0.28,"noise":0.045,"ripple":0.035,"spread":0.08,"breathing":true,"colorMode":"vyrn","backgroundMode":"pureBlack","glowEnabled":true,"glowIntensity":0.55}' ;;
    orvel) echo '{"speed":1.0,"holdSeconds":4.5,"morphSeconds":2.0,"scale":1.0,"stroke":1.05,"tilt":0.18,"noise":0.03,"ripple":0.02,"spread":0.05,"breathing":true,"colorMode":"orvel","backgroundMode":"orvelCharcoal","glowEnabled":false}' ;;
    glow*) echo "{\"glowEnabled\":true,\"glowIntensity\":${1#glow}}" ;;
    *) echo "unknown preset $1" >&2; exit 1 ;;
  esac
}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
now_ns() { date +%s%N; }

# Starts Xvfb of size WxH on the first free display from $1, with openbox; sets `display` and
# `xvfb` (its pid).
start_display() {
  display=$1
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 "${2}x24" -nolisten tcp -noreset >"$work/xvfb-$display.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
  DISPLAY=":$display" openbox >"$work/openbox-$display.log" 2>&1 &
  pids+=("$!")
  sleep 1
}
