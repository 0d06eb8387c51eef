# Shared by the bench scripts: build once in Release, time commands, report peak memory.
set -euo pipefail

BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH_BUILD="$BENCH_ROOT/build-bench"
BENCH_WORK="${BENCH_WORK:-/tmp/vellumor-bench}"
CORPUS="${CORPUS:-$BENCH_ROOT/../shared/corpus}"
mkdir -p "$BENCH_WORK"

bench_build() {
  source "$BENCH_ROOT/scripts/lib.sh"
  ensure_packages
  build "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_TESTS=OFF
  EXTRACT="$BENCH_BUILD/src/cli/vellumor-extract"
}

# Installs Debian packages that only the benchmarks need.
bench_tools() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# best_seconds RUNS COMMAND...: the fastest of RUNS wall-clock timings, in seconds.
best_seconds() {
  local runs="$1"; shift
  local best="" start end elapsed
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    elapsed=$(( end - start ))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# peak_rss_mb COMMAND...: the command's peak resident memory in MB.
peak_rss_mb() {
  /usr/bin/time -f "%M" -o "$BENCH_WORK/rss" "$@" >/dev/null 2>&1 || true
  awk '{ printf "%.1f", $1 / 1024 }' "$BENCH_WORK/rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }
