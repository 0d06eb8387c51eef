# Sourced by bench/xlsx and bench/docx: ours against a peer tool in the same run, alternating,
# medians, peak resident memory.
#
# Each comparison prints one machine-readable line (tab-separated) for bench/run to collect:
#   row  WORK  OURS_S  OURS_RSS_MB  PEER  PEER_S  PEER_RSS_MB  RATIO  BAR  VERDICT
# RATIO is the peer's median over ours (above 1: we are faster); VERDICT is "ok", "MISS" or "-"
# (no bar). A peer of "-" means there is none: the row has our figures only.

# One run: "<nanoseconds> <peak RSS in KiB>" (the largest process of the command's tree). The
# command may be a shell function that the script exported (export -f).
one_run() {
  local start end rss_file
  rss_file=$(mktemp "${TMPDIR:-/tmp}/bench-rss.XXXXXX")  # of our own: other benches may run at the same time
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$rss_file" bash -c '"$@"' bench "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$((end - start)) $(tail -n 1 "$rss_file")"
  rm -f "$rss_file"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# side_by_side LABEL RUNS MIN_RATIO MAX_RSS_MB PEER_NAME -- OURS... -- PEER...
# Runs ours and the peer RUNS times each, alternating which goes first. MIN_RATIO and MAX_RSS_MB
# may be "-" for no bar; PEER_NAME "-" (and no PEER command) for a row of our own figures.
side_by_side() {
  # Not named "work": the scripts export a $work of their own to the timed commands.
  local label="$1" runs="$2" min_ratio="$3" max_rss="$4" peer_name="$5"
  shift 5
  [ "$1" = "--" ] && shift
  local ours=() peer=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do ours+=("$1"); shift; done
  [ "$#" -gt 0 ] && shift
  peer=("$@")

  local ours_times=() ours_rss=() peer_times=() peer_rss=() i result
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)) || [ "${#peer[@]}" -eq 0 ]; then
      result=$(one_run "${ours[@]}"); ours_times+=("${result% *}"); ours_rss+=("${result#* }")
      if [ "${#peer[@]}" -gt 0 ]; then
        result=$(one_run "${peer[@]}"); peer_times+=("${result% *}"); peer_rss+=("${result#* }")
      fi
    else
      result=$(one_run "${peer[@]}"); peer_times+=("${result% *}"); peer_rss+=("${result#* }")
      result=$(one_run "${ours[@]}"); ours_times+=("${result% *}"); ours_rss+=("${result#* }")
    fi
  done

  local ours_s ours_mb peer_s="-" peer_mb="-" ratio="-" verdict="-" bar=""
  ours_s=$(printf '%s\n' "${ours_times[@]}" | median | awk '{ printf "%.3f", $1 / 1e9 }')
  ours_mb=$(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
  if [ "${#peer[@]}" -gt 0 ]; then
    peer_s=$(printf '%s\n' "${peer_times[@]}" | median | awk '{ printf "%.3f", $1 / 1e9 }')
    peer_mb=$(printf '%s\n' "${peer_rss[@]}" | sort -n | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
    ratio=$(awk -v a="$peer_s" -v b="$ours_s" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }')
  fi
  if [ "$min_ratio" != "-" ]; then
    bar="at least ${min_ratio}x"
    verdict=$(awk -v r="$ratio" -v m="$min_ratio" 'BEGIN { print (r != "-" && r >= m) ? "ok" : "MISS" }')
  fi
  if [ "$max_rss" != "-" ]; then
    bar="${bar:+$bar, }peak RSS under ${max_rss} MB"
    if awk -v r="$ours_mb" -v m="$max_rss" 'BEGIN { exit !(r >= m) }'; then verdict="MISS"; elif [ "$verdict" = "-" ]; then verdict="ok"; fi
  fi
  printf 'row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$ours_s" "$ours_mb" "$peer_name" "$peer_s" "$peer_mb" \
    "$ratio" "${bar:--}" "$verdict"
  printf '  %-34s ours %7ss %7s MB | %-22s %7ss %7s MB | %6sx | %s %s\n' "$label" "$ours_s" "$ours_mb" "$peer_name" \
    "$peer_s" "$peer_mb" "$ratio" "${bar:--}" "$verdict" >&2
}
