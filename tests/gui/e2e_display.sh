# Sourced by the window's end-to-end harnesses: a virtual X server with a small window manager,
# and the environment the window runs in there.

# start_display WORK: Xvfb on a display number it chooses itself, then jwm; sets DISPLAY and adds
# both to started_pids (the caller's cleanup kills them). Exits with 77 (skipped) when no X
# server can be started here.
start_display() {
  local work="$1" tool
  for tool in Xvfb jwm xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  Xvfb -displayfd 9 -screen 0 1700x1000x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
  started_pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77; }
  export DISPLAY=":$(head -n1 "$work/display")"
  jwm >"$work/jwm.log" 2>&1 &
  started_pids+=($!)
  sleep 1
}

# window_environment WORK: the environment for the window, as env arguments. GTK_THEME asks for
# the dark theme. Without a GL driver WebKit's compositing mode paints nothing that a screenshot
# of the X screen can see. Stand-in programs in WORK/bin come first on PATH.
window_environment() {
  local work="$1"
  printf '%s\n' "PATH=$work/bin:$PATH" WEBKIT_DISABLE_COMPOSITING_MODE=1 "HOME=$work/home" \
    "XDG_RUNTIME_DIR=$work/home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_THEME=Adwaita:dark \
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
