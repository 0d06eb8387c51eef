#!/usr/bin/env bash
# End-to-end test of the window's online services: the header's update notice and Google
# sign-in, in the real window under Xvfb and jwm, against stand-ins on 127.0.0.1 for the
# manifest server and Google's endpoints, with a stand-in system browser (xdg-open on PATH) that
# follows the authorization page back to the window's loopback callback. The window starts once
# per manifest (a newer, the same and an older version: the page checks at start-up), with
# window_services_e2e.js injected into its page. Then no code, token, verifier or client secret
# may appear in anything the window wrote.
# usage: run_services_e2e.sh WINDOW_BINARY TEST_SCRIPT APP_VERSION BUILD_DIR
# Exit status 77 (skipped) when no X server can be started here.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/e2e_display.sh"

window_binary="$1"
test_script="$2"
app_version="$3"
build_dir="$4"

for tool in python3 xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

e2e_workspace vellumor-services-e2e
test_script="$(e2e_page_script "$test_script")"

start_display "$work"
mkdir -p "$work/home" "$work/bin"


# What the stand-ins hand out. The ID token carries the e-mail address the header shows.
client_id="1234-window-test.apps.googleusercontent.com"
client_secret="GOCSPX-window-test-secret-0123456789"
code_ok="4/0AeaY-window-test-code-accepted"
code_rejected="4/0AeaY-window-test-code-rejected"
claims="$(printf '{"email":"ada@example.com","name":"Ada Tester"}' | base64 -w0 | tr '+/' '-_' | tr -d '=')"
id_token="eyJhbGciOiJSUzI1NiJ9.$claims.window-test-signature"
access_token="ya29.window-test-access-token"
stand_in_config="$(printf '{"client_id": "%s", "client_secret": "%s", "sign_ins": ["ok", "denied", "rejected", "silent"], "codes": {"ok": "%s", "rejected": "%s"}, "id_token": "%s", "access_token": "%s"}' \
  "$client_id" "$client_secret" "$code_ok" "$code_rejected" "$id_token" "$access_token")"
python3 "$here/service_stand_ins.py" "$work" "$stand_in_config" >"$work/stand-ins.log" 2>&1 &
started_pids+=($!)
for _ in $(seq 100); do [ -s "$work/stand-ins.port" ] && break; sleep 0.1; done
[ -s "$work/stand-ins.port" ] || { echo "FAIL: the stand-in servers did not start"; cat "$work/stand-ins.log"; exit 1; }
server="http://127.0.0.1:$(cat "$work/stand-ins.port")"

# The system browser.
printf '#!/bin/sh\nexec python3 "%s" "$@" >>"%s" 2>&1\n' "$here/stand_in_browser.py" "$work/browser.log" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# Versions around the running one: the patch number plus one, itself, and its first two numbers
# (1.0 is older than 1.0.0).
IFS=. read -r major minor patch <<<"$app_version"
declare -A versions=([newer]="$major.$minor.$((patch + 1))" [same]="$app_version" [older]="$major.$minor")

app_pid=""

# The application window's part of the screen, kept under the build folder.
take_screenshot() {
  local name="$1" geometry
  # xwininfo's absolute position is the page's; xdotool's is the frame's under jwm.
  geometry="$(xwininfo -id "$(app_window)" | awk -F: '
    /Absolute upper-left X/ { x = $2 + 0 } /Absolute upper-left Y/ { y = $2 + 0 }
    /^ *Width/ { w = $2 + 0 } /^ *Height/ { h = $2 + 0 } END { printf "%dx%d+%d+%d", w, h, x, y }')"
  import -window root -crop "$geometry" +repage "$build_dir/window_services_$name.png" \
    2>>"$work/import.log" || fail "screenshot $name"
}

# services_request ACTION ARGUMENT: what the page script asks of the harness; non-zero only for an
# action it does not know.
services_request() {
  case "$1" in
    screenshot) take_screenshot "$2" ;;
    *) return 1 ;;
  esac
  return 0
}

# run_window PHASE: one start of the window with the manifest of that phase, until it closes.
run_window() {
  local phase="$1" log="$work/window-$1.log" config
  config="$(printf '{"work": "%s", "phase": "%s", "version": "%s", "id_token": "%s", "access_token": "%s", "account": "ada@example.com", "declined_message": "The user declined <consent> & left", "rejected_message": "Token exchange failed: {\\"error\\": \\"invalid_grant\\", \\"error_description\\": \\"Bad Request\\"}", "services": {"update_url": "%s/manifest?version=%s", "client_id": "%s", "client_secret": "%s", "authorization_endpoint": "%s/o/oauth2/v2/auth", "token_endpoint": "%s/token"}}' \
    "$work" "$phase" "${versions[$phase]}" "$id_token" "$access_token" "$server" "${versions[$phase]}" \
    "$client_id" "$client_secret" "$server" "$server")"
  mapfile -t environment < <(window_environment "$work")
  env "${environment[@]}" "$window_binary" "$test_script" "$config" >"$log" 2>"$work/window-$phase.stderr" &
  app_pid=$!
  started_pids+=("$app_pid")
  serve_requests "$log" 150 services_request "$phase"
  wait "$app_pid"
  local status=$?
  echo "---- window log ($phase manifest, version ${versions[$phase]} against $app_version)"
  cat "$log"
  echo "---- window standard error ($phase, last lines)"
  tail -n 10 "$work/window-$phase.stderr"
  echo "----"
  [ "$status" -eq 0 ] && pass "$phase: close_window ended the process with status 0" || fail "$phase: exit status $status"
}

for phase in newer same older; do run_window "$phase"; done

grep -q "utils.update_checker - INFO - Update available: $app_version -> ${versions[newer]}\$" "$work/window-newer.log" &&
  pass "the newer manifest was logged as an available update" || fail "no 'Update available' line"
for phase in same older; do
  ! grep -q 'Update available' "$work/window-$phase.log" && pass "$phase: no update announced" ||
    fail "$phase: an update was announced"
done
grep -q '"path": "/manifest", "user_agent": "Vellumor-UpdateChecker"' "$work/stand-ins.requests" &&
  pass "the manifest was asked for as Vellumor-UpdateChecker" || fail "no manifest request with the checker's User-Agent"
[ "$(grep -c '"path": "/token"' "$work/stand-ins.requests")" -eq 2 ] &&
  pass "two token requests (the declined sign-in never reached the token endpoint)" ||
  fail "token requests: $(grep -c '"path": "/token"' "$work/stand-ins.requests"), expected 2"
# Before the accepted sign-in the stand-in answered the window's loopback address itself, once
# without a state and once with a guessed one; both were turned away and the sign-in went on.
[ "$(grep -c '"method": "FORGED", "state": [a-z]*, "status": 400}' "$work/stand-ins.requests")" -eq 2 ] &&
  pass "two answers to the loopback address without the sign-in's state were refused with 400" ||
  fail "forged answers: $(grep '"method": "FORGED"' "$work/stand-ins.requests" | tr '\n' ' ')"
grep -q 'PKCE verifier length: 58, challenge length: 43' "$work/window-newer.log" &&
  pass "the PKCE lengths were logged" || fail "no PKCE length line"
for name in update-notice signed-in sign-in-failed; do
  [ -s "$build_dir/window_services_$name.png" ] && pass "screenshot kept as $build_dir/window_services_$name.png" ||
    fail "no screenshot $name"
done

# Nothing secret in anything the window wrote: the codes (the forged one too: the loopback server
# logs no query), the tokens, the client secret and every verifier the token endpoint received.
secrets=("$code_ok" "$code_rejected" "forged-code" "$id_token" "$claims" "$access_token" "$client_secret")
mapfile -t -O "${#secrets[@]}" secrets < <(grep -v '^$' "$work/stand-ins.verifiers" 2>/dev/null)
[ "${#secrets[@]}" -eq 9 ] && pass "the token endpoint received two verifiers" ||
  fail "$((${#secrets[@]} - 7)) verifiers received, expected 2"
leaked=0
for secret in "${secrets[@]}"; do
  for output in "$work"/window-*.log "$work"/window-*.stderr; do
    if grep -qF -- "$secret" "$output"; then
      fail "a secret (${#secret} characters, starting ${secret:0:4}) appears in $(basename "$output")"
      leaked=1
    fi
  done
done
[ "$leaked" -eq 0 ] && pass "no code, token, verifier or client secret in the window's log"

script_passed=0
script_failed=0
for phase in newer same older; do
  summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$work/window-$phase.log" | tail -n1)"
  if [ -z "$summary" ]; then
    fail "$phase: the test script did not finish"
  else
    script_passed=$((script_passed + ${summary%% passed*}))
    summary="${summary##*, }"
    script_failed=$((script_failed + ${summary%% failed}))
  fi
done
echo "$((script_passed + harness_checks)) passed, $((script_failed + harness_failures)) failed"
[ "$((script_failed + harness_failures))" -eq 0 ]
