# Sourced by the benchmark scripts: start_xvfb FOLDER starts an X server of its own on a free
# display, waits for it and sets xvfb_pid and XVFB_DISPLAY (the caller kills it on exit).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 3>"$1/display" &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$1/display" ] && break
    sleep 0.1
  done
  [ -s "$1/display" ] || { echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
  XVFB_DISPLAY=":$(head -n1 "$1/display")"
}
