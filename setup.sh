#!/usr/bin/env bash
# Installs the Debian packages the game needs to build and run; with --tests also those the tests,
# benchmarks and sanitizer builds need. Does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libopenal-dev libopenal-data libpng-dev zlib1g-dev libfreetype-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libsqlite3-dev libcrypt-dev libsodium-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-paratype
  fonts-terminus-otb
)
# nginx runs in front of the score server in a test, as a process of the test's own: the service
# Debian's package starts where an init system runs is never used. sqlite3 makes the backup that
# the score server's manual gives, in a test. PulseAudio is a sound server a test stops and starts
# again, also as a process of its own (pactl, from pulseaudio-utils, asks it). Xorg's dummy driver
# and openbox serve the end-to-end tests of keyboard layouts and mode changes, which Xvfb ignores.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  sox xvfb xauth xdotool x11-apps python3 strace sqlite3
  xserver-xorg-core xserver-xorg-video-dummy x11-xkb-utils x11-xserver-utils x11-utils openbox
  clang libclang-rt-14-dev
  nginx
  pulseaudio pulseaudio-utils
)
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: setup.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
