#!/usr/bin/env bash
# Installs every Debian package that building, testing and running quorva need.
# Quiet when everything is already there; uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang
  # engine libraries
  libsdl2-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbis-dev libogg-dev
  # FFmpeg, whose headers the build reads and whose libraries the engine loads when a movie or
  # a WAV it converts to PCM needs them: decoders, containers, pictures scaled to the window,
  # and the ffmpeg program the tests make movies with
  libavcodec-dev libswresample-dev libavutil-dev
  libavformat-dev libswscale-dev ffmpeg
  libfreetype-dev libfontconfig-dev
  # fonts that stand in for the Windows Japanese faces
  fonts-ipafont-gothic fonts-ipafont-mincho
  # the desktop's handler for a script file (the error dialog's Edit button) and for files
  # scripts open or ask about; xdg-mime tells a file's type with file(1)
  xdg-utils file
  # tests and benchmarks (references measured beside our own figures)
  libgtest-dev libbenchmark-dev libpixman-1-dev libturbojpeg0-dev lua5.4
  # the interpreter's instruction counts (bench/interpreter_counts.sh); the start-up's system
  # calls and page faults (bench/startup_counts.sh)
  valgrind strace time
  # real-window tests (libx11-dev for the tool that closes a window as a window manager does,
  # libxext-dev for the X shape of windows and the tool that reads it), with a small window
  # manager and the X tools that report what it did
  xvfb xauth xdotool x11-apps x11-utils wmctrl openbox imagemagick libx11-dev libxext-dev
  # the clipboard seen from another program in the real-window tests
  xclip
  # presses on the window manager's frames (XInput 2); the desktop tests' tool reads the
  # cursor (XFixes) and the screen saver's state
  libxi-dev libxfixes-dev libxss-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
