# Sourced by the window's end-to-end harnesses: their scratch folder and its cleanup, the
# harness's own checks, a virtual X server with a small window manager, and the environment the
# window runs in there.

# e2e_workspace NAME: sets work to a fresh folder and started_pids to an empty list; at exit the
# processes listed there are killed and the folder removed.
e2e_workspace() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  started_pids=()
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}

# The harness's own checks, counted beside the page script's.
harness_failures=0
harness_checks=0
note() { echo "harness: $*"; }
fail() { note "FAIL $*"; harness_failures=$((harness_failures + 1)); }
pass() { note "PASS $*"; harness_checks=$((harness_checks + 1)); }

# e2e_page_script SCRIPT: the page script the window is given, SCRIPT with the shared checks of
# e2e_page_checks.js before it, written into the scratch folder; prints its path.
e2e_page_script() {
  cat "$(dirname "${BASH_SOURCE[0]}")/e2e_page_checks.js" "$1" >"$work/page_script.js"
  echo "$work/page_script.js"
}

# The visible window of the process app_pid.
app_window() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | tail -n1; }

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

# serve_requests LOG SECONDS HANDLER [LABEL]: while the window ($app_pid) runs, for at most SECONDS,
# hands each "HARNESS MARKER ACTION ARGUMENT" line the page script writes to LOG to
# `HANDLER ACTION ARGUMENT` (which returns non-zero for an action it does not know), then touches
# MARKER so that the page goes on. A window still open at the time limit fails and is killed.
serve_requests() {
  local log="$1" seconds="$2" handler="$3" label="${4:+$4: }" handled=0 deadline requests marker action argument
  deadline=$((SECONDS + seconds))
  while kill -0 "$app_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    mapfile -t requests < <(grep '^HARNESS ' "$log" 2>/dev/null)
    while [ "$handled" -lt "${#requests[@]}" ]; do
      read -r _ marker action argument <<<"${requests[$handled]}"
      handled=$((handled + 1))
      "$handler" "$action" "$argument" || fail "unknown harness request: $action"
      touch "$marker"
    done
    sleep 0.2
  done
  if kill -0 "$app_pid" 2>/dev/null; then
    fail "${label}the window was still open after the time limit"
    kill "$app_pid"
  fi
}
