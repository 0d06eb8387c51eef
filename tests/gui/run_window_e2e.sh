#!/usr/bin/env bash
# End-to-end test of the real window: starts a virtual X server and a small window manager,
# runs the test build of the window with window_e2e.js injected into its page, answers the
# script's HARNESS requests (screenshot, cancelling the folder dialog, drags from a second
# program), then checks the log and the exit status.
# usage: run_window_e2e.sh WINDOW_BINARY DRAG_SOURCE TEST_SCRIPT CORPUS BUILD_DIR
# Exit status 77 (skipped) when no X server can be started here, or when the shared test
# documents are missing (run_services_e2e.sh drives the window on fixtures of its own).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e_display.sh"

window_binary="$1"
drag_source="$2"
test_script="$3"
corpus="$(cd "$4" 2>/dev/null && pwd -P)" || { echo "SKIP: the shared test documents are missing ($4)"; exit 77; }
build_dir="$5"

e2e_workspace vellumor-e2e
test_script="$(e2e_page_script "$test_script")"

start_display "$work"

# Fixtures: a folder with a blank in its name, a folder and a file to drop, a path that is gone.
mkdir -p "$work/home" "$work/spaced/My Docs" "$work/drop/Dropped Folder"
: >"$work/spaced/My Docs/report.pdf"
: >"$work/drop/Dropped Folder/a.docx"
: >"$work/drop/Dropped Folder/b.pdf"
docx_count="$(find "$corpus/docx" -type f -iname '*.docx' -not -path '*/.*' | wc -l)"
# A small folder of each kind for a whole run through the page, one document of it broken, and a
# folder of many documents to skip or cancel part-way.
mkdir -p "$work/run/sub" "$work/many"
cp "$corpus/pdf/pdfjs-tracemonkey.pdf" "$corpus/docx/mammoth-simple-list.docx" "$work/run/"
cp "$corpus/xlsx/calamine-date.xlsx" "$corpus/pptx/markitdown-test.pptx" "$work/run/sub/"
printf 'not a pdf' >"$work/run/sub/broken.pdf"
printf 'notes' >"$work/run/readme.txt"
for n in $(seq 1 40); do cp "$corpus/pdf/pdfjs-tracemonkey.pdf" "$work/many/paper-$n.pdf"; done
# Older Word and PowerPoint files, read only when the page asks for them.
mkdir -p "$work/older"
cp "$corpus/pdf/pdfjs-tracemonkey.pdf" "$work/older/"
cp "$corpus/doc/poi-Bug47958.doc" "$work/older/minutes.doc"
cp "$corpus/ppt/poi-bullets.ppt" "$work/older/deck.ppt"
# A letter that is only a picture of text beside a document with text, for the run that leaves
# the scan unread and the one that reads it with OCR.
scanned_fixture="$(dirname "${BASH_SOURCE[0]}")/../formats/fixtures/ocr/scanned_letter.pdf"
scanned_folder=""
if [ -f "$scanned_fixture" ]; then
  scanned_folder="$work/scanned"
  mkdir -p "$scanned_folder"
  cp "$scanned_fixture" "$corpus/docx/mammoth-simple-list.docx" "$scanned_folder/"
fi
# The file manager: a stand-in that writes down what it was asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >>"%s"\n' "$work/opener.log" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
config="$(printf '{"work": "%s", "corpus": "%s", "docx_count": %d, "spaced_folder": "%s", "drop_folder": "%s", "drop_file": "%s", "missing_path": "%s", "run_folder": "%s", "run_count": 5, "many_folder": "%s", "older_folder": "%s", "scanned_folder": "%s", "opener_log": "%s"}' \
  "$work" "$corpus" "$docx_count" "$work/spaced/My Docs" "$work/drop/Dropped Folder" \
  "$work/drop/Dropped Folder/b.pdf" "$work/drop/gone" "$work/run" "$work/many" "$work/older" "$scanned_folder" \
  "$work/opener.log")"

screenshot="$build_dir/window_e2e.png"
log="$work/window.log"
rm -f "$screenshot"

# The dark theme, so the background must be the dark colour.
mapfile -t environment < <(window_environment "$work")
env "${environment[@]}" "$window_binary" "$test_script" "$config" >"$log" 2>"$work/window.stderr" &
app_pid=$!
started_pids+=("$app_pid")



center_of() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

take_screenshot() {
  local window X Y WIDTH HEIGHT pixel
  window="$(app_window)"
  import -window root "$screenshot" 2>>"$work/import.log" || { fail "screenshot"; return; }
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  # Near the lower right corner, where the page draws nothing.
  pixel="$(convert "$screenshot" -format "%[hex:p{$((X + WIDTH - 30)),$((Y + HEIGHT - 30))}]" info:)"
  if [ "${pixel:0:6}" = "1E3A5A" ]; then
    touch "$work/background.ok"
  else
    note "background pixel is #$pixel, expected #1E3A5A"
  fi
}

cancel_dialog() {
  local dialog
  dialog="$(xdotool search --sync --onlyvisible --name 'Select Folder' | head -n1)"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  sleep 0.5
  xdotool key Escape
}

drag_path() {
  local path="$1" source_pid source target sx sy tx ty step
  "$drag_source" 1450 100 "$path" >>"$work/drag.log" 2>&1 &
  source_pid=$!
  started_pids+=("$source_pid")
  source="$(xdotool search --sync --onlyvisible --pid "$source_pid" | tail -n1)"
  target="$(app_window)"
  read -r sx sy < <(center_of "$source")
  read -r tx ty < <(center_of "$target")
  xdotool mousemove --sync "$sx" "$sy"
  sleep 0.3
  xdotool mousedown 1
  # Past GTK's drag threshold in small steps, then across to the window, as a hand would.
  for step in $(seq 1 20); do
    xdotool mousemove "$((sx - step * 2))" "$((sy + step))"
    sleep 0.02
  done
  for step in $(seq 1 20); do
    xdotool mousemove "$((sx + (tx - sx) * step / 20))" "$((sy + (ty - sy) * step / 20))"
    sleep 0.03
  done
  sleep 0.5
  xdotool mousemove "$((tx + 3))" "$((ty + 3))"
  sleep 0.5
  xdotool mouseup 1
  sleep 1
  kill "$source_pid" 2>/dev/null
}

# window_request ACTION ARGUMENT: what the page script asks of the harness; non-zero only for an
# action it does not know.
window_request() {
  case "$1" in
    screenshot) take_screenshot ;;
    cancel-dialog) cancel_dialog ;;
    drop) drag_path "$2" ;;
    *) return 1 ;;
  esac
  return 0
}
serve_requests "$log" 240 window_request
wait "$app_pid"
status=$?

echo "---- window log"
cat "$log"
echo "---- window standard error (last lines)"
tail -n 20 "$work/window.stderr"
echo "----"

[ "$status" -eq 0 ] && pass "close_window ended the process with status 0" || fail "exit status $status"
[ -s "$screenshot" ] && pass "screenshot kept as $screenshot" || fail "no screenshot"
grep -q 'Drag-and-drop handlers registered successfully' "$log" && pass "drag-and-drop handlers registered" ||
  fail "no registration line"
grep -q "File dropped: $work/drop/Dropped Folder\$" "$log" && pass "folder drop logged" || fail "no folder drop line"
grep -q "Invalid folder path from drop: $work/drop/gone\$" "$log" && pass "refused drop logged" ||
  fail "no refused drop line"
grep -q 'WARNING - Failed to call JS: .*boom from the page' "$log" && pass "throwing page call logged" ||
  fail "no 'Failed to call JS' warning"
grep -q 'utils.file_scanner - INFO - Cancellation requested' "$log" && pass "closing the window cancelled the run" ||
  fail "no cancellation when the window closed mid-run"
[ ! -e "$work/closing_output/EXTRACTION_REPORT.txt" ] && pass "no report for the run the window's end stopped" ||
  fail "a report was written for a run stopped by closing the window"

summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n1)"
if [ -z "$summary" ]; then
  fail "the test script did not finish"
  script_passed=0
  script_failed=1
else
  script_passed="${summary%% passed*}"
  script_failed="${summary##*, }"
  script_failed="${script_failed%% failed}"
fi
echo "$((script_passed + harness_checks)) passed, $((script_failed + harness_failures)) failed"
[ "$((script_failed + harness_failures))" -eq 0 ]
