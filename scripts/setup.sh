#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the app need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # toolkit
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  # data formats
  nlohmann-json3-dev libplist-dev libplist-utils
  # PNG frames of the render command, written with a fast filter and compression level
  libpng-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-x11 xvfb xauth x11-utils imagemagick python3
  # a window manager for the CPU benchmarks of the saver and the app (bench/*-cpu.sh)
  openbox
  # screen-saver hosts: XScreenSaver and MATE on X11, our idle host (X11 idle time, Wayland)
  libxcb1-dev libxcb-screensaver0-dev xscreensaver mate-screensaver swayidle qt6-wayland
  # the Wayland end to end: a headless compositor and its screenshots
  sway grim
  # end-to-end checks: a host window resized, keys and pointer movement, screens and GSettings
  xdotool x11-xserver-utils dconf-cli libglib2.0-bin
  # fonts for badge and clock text
  fonts-dejavu-core
  # the Debian package: man pages, its build and its checks (packaging/test-deb.sh)
  scdoc dpkg-dev file desktop-file-utils appstream man-db libxml2-utils strace lintian
  # the fuzz targets: clang with libFuzzer and its sanitizer runtimes
  clang libclang-rt-14-dev
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
