# Shared by the bench scripts: a Release build of the command, timings taken alternately against
# a peer, peak memory, and the rows of bench/run's table.
set -euo pipefail

BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The Release build of the command that scripts/extract makes and uses.
BENCH_BUILD="$BENCH_ROOT/build-extract"
BENCH_WORK="${BENCH_WORK:-/tmp/vellumor-bench}"
# Runs of each side of a comparison; a row gives their medians.
BENCH_ROUNDS="${BENCH_ROUNDS:-5}"
CORPUS="${CORPUS:-$BENCH_ROOT/../shared/corpus}"
[ -d "$CORPUS" ] || CORPUS="$BENCH_ROOT/../../shared/corpus"
mkdir -p "$BENCH_WORK"
source "$BENCH_ROOT/scripts/lib.sh"

# bench_build [TARGET...]: vellumor-extract (and the targets named) in the command's own build,
# build-extract/ (configure_command_build); sets EXTRACT. Installs the command's and the benchmarks'
# packages first.
bench_build() {
  ensure_packages command bench
  local log="$BENCH_BUILD/build.log"
  mkdir -p "$BENCH_BUILD"
  command_build_configured "$BENCH_BUILD" || configure_command_build "$BENCH_BUILD" "$log"
  cmake --build "$BENCH_BUILD" --target vellumor-extract "$@" -j "$(nproc)" >>"$log" 2>&1 ||
    fail_with_log "$log" "Building for the benchmarks"
  EXTRACT="$BENCH_BUILD/src/cli/vellumor-extract"
}

# bench_tools PACKAGE...: Debian packages that only one benchmark needs (a peer tool).
bench_tools() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  mkdir -p "$(dirname "$VELLUMOR_SETUP_LOG")"
  {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  } >>"$VELLUMOR_SETUP_LOG" 2>&1 || fail_with_log "$VELLUMOR_SETUP_LOG" "Installing ${missing[*]}"
}

# run_measured COMMAND_LINE: runs it once through bash -c (exported functions and pipelines work)
# with its output dropped; sets LAST_SECONDS (wall clock) and LAST_RSS_MB (the peak resident
# memory of its largest process).
run_measured() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$BENCH_WORK/rss" bash -c "$1" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  LAST_SECONDS=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  LAST_RSS_MB=$(tail -n 1 "$BENCH_WORK/rss" | awk '{ printf "%.1f", $1 / 1024 }')
}

# run_direct COMMAND [ARG...]: runs the program from this shell and nothing else, its output
# dropped; sets LAST_SECONDS. For runs of some milliseconds: run_measured's shell and /usr/bin/time
# add some 10 ms of their own starts on this machine.
run_direct() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  LAST_SECONDS=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
}

# median: of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compare OURS PEER [BEFORE_OURS [BEFORE_PEER]]: runs the two command lines alternately,
# BENCH_ROUNDS times each, with BEFORE_OURS and BEFORE_PEER (untimed: clearing output folders)
# before each run of their side. Sets OURS_S and PEER_S (median seconds) and OURS_RSS_MB and
# PEER_RSS_MB (the highest peak of any run). The outputs of each side's last run stay.
compare() {
  local ours="$1" peer="$2" before_ours="${3:-true}" before_peer="${4:-true}" round ours_times="" peer_times=""
  OURS_RSS_MB=0
  PEER_RSS_MB=0
  for ((round = 0; round < BENCH_ROUNDS; round++)); do
    bash -c "$before_ours"
    run_measured "$ours"
    ours_times+="$LAST_SECONDS"$'\n'
    OURS_RSS_MB=$(awk -v a="$OURS_RSS_MB" -v b="$LAST_RSS_MB" 'BEGIN { print (b > a ? b : a) }')
    bash -c "$before_peer"
    run_measured "$peer"
    peer_times+="$LAST_SECONDS"$'\n'
    PEER_RSS_MB=$(awk -v a="$PEER_RSS_MB" -v b="$LAST_RSS_MB" 'BEGIN { print (b > a ? b : a) }')
  done
  OURS_S=$(printf '%s' "$ours_times" | median)
  PEER_S=$(printf '%s' "$peer_times" | median)
}

# holds EXPRESSION: "hit" when the awk expression (numbers put in by the caller) is true, else "miss".
holds() { awk "BEGIN { exit !($1) }" && echo hit || echo miss; }

# bench_row WORK OURS_S PEER PEER_S RSS_MB BAR HIT
#   One row of bench/run's table, printed as
#     ROW|work|ours_s|peer|peer_s|ours/peer|rss_mb|bar|hit
#   PEER and PEER_S are "-" for work without a peer (the ratio is then "-" too); RSS_MB is ours;
#   BAR says the goal in words ("ours <= 0.70x peer", "< 20 ms"); HIT is hit, miss or -.
#   bench/run keeps the lines that start with "ROW|" from every script's output, so a script
#   may print anything else besides.
bench_row() {
  local work="$1" ours="$2" peer="$3" peer_s="$4" rss="$5" bar="$6" hit="$7" ratio="-"
  if [ "$peer_s" != "-" ]; then ratio=$(awk -v a="$ours" -v b="$peer_s" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'); fi
  echo "ROW|$work|$ours|$peer|$peer_s|$ratio|$rss|$bar|$hit"
}

# core_speed CORE: a fixed amount of work that touches no memory to speak of, on that core alone;
# run it through run_measured. On a virtual machine the cores need not be equally fast, and which
# one is slower changes from minute to minute with the host's load (this loop has taken 50% longer
# on one core than on the other), so the tables show it beside their figures.
core_speed() { taskset -c "$1" awk 'BEGIN { for (i = 0; i < 3000000; i++) s += i % 7 }'; }
export -f core_speed

# core_speeds: "core 0 0.150s, core 1 0.149s", each the median of three runs of core_speed.
core_speeds() {
  local core round times line=""
  for core in $(seq 0 $(($(nproc) - 1))); do
    times=""
    for round in 1 2 3; do
      run_measured "core_speed $core"
      times+="$LAST_SECONDS"$'\n'
    done
    line+="${line:+, }core $core $(printf '%s' "$times" | median)s"
  done
  echo "$line"
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }
