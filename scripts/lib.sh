# Shared by the scripts in this folder: package installs and the incremental build.
set -euo pipefail

VELLUMOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The package manager's output of every script goes here, not to the terminal.
VELLUMOR_SETUP_LOG="$VELLUMOR_ROOT/build/setup.log"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# One line on standard error for each step a script takes before its real work.
step() { echo "==> $*" >&2; }

# Shows the end of a log after a failed step, then ends the script.
fail_with_log() {
  local log="$1"; shift
  echo "$* failed; the end of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
}

# packages_for [PURPOSE...]: the Debian packages of scripts/packages/*.txt for these purposes
# (all of them when none is named), one a line.
#
# Each file lists one package a line; "#" starts a comment. A line "[purpose]" starts the
# packages of one purpose; those above any such line are what the headless command needs to
# build and run. Purposes: command, slides (LibreOffice, for --slide-images), window, package (the
# Debian package), tests, bench.
packages_for() {
  awk -v wanted=" $* " '
    FNR == 1 { purpose = "command" }
    { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
    /^\[.*\]$/ { purpose = substr($0, 2, length($0) - 2); next }
    $0 != "" && (wanted == "  " || index(wanted, " " purpose " ")) { print }
  ' "$VELLUMOR_ROOT"/scripts/packages/*.txt | sort -u
}

# ensure_packages [PURPOSE...]: installs those packages (all purposes when none is named) that are
# not installed yet. Quiet and quick when everything is there already.
ensure_packages() {
  local wanted=() installed missing=() package
  mapfile -t wanted < <(packages_for "$@")
  [ "${#wanted[@]}" -gt 0 ] || return 0
  # One query for all: dpkg-query fails on names it has never seen, and says nothing of them.
  installed=" $(dpkg-query -W -f='${Package}:${Status}\n' "${wanted[@]}" 2>/dev/null |
    awk -F: '/install ok installed$/ { printf "%s ", $1 }' || true) "
  for package in "${wanted[@]}"; do
    [[ "$installed" == *" $package "* ]] || missing+=("$package")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  mkdir -p "$(dirname "$VELLUMOR_SETUP_LOG")"
  local noun=packages
  [ "${#missing[@]}" -eq 1 ] && noun=package
  step "Installing ${#missing[@]} Debian $noun for: ${*:-everything} (apt-get output: ${VELLUMOR_SETUP_LOG#"$VELLUMOR_ROOT"/})"
  {
    echo "== $(date '+%F %T') apt-get install ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  } >>"$VELLUMOR_SETUP_LOG" 2>&1 || fail_with_log "$VELLUMOR_SETUP_LOG" "Installing the packages"
}

# build DIR [cmake options...]: configures once, then builds every target incrementally.
build() {
  local dir="$1"; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$VELLUMOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >&2
  fi
  cmake --build "$dir" -j "$(nproc)" >&2
}

# configure_sanitized_build: build-asan/ is a clang build under AddressSanitizer + UBSan whose
# libraries also carry libFuzzer's coverage hooks, so the same directory holds the fuzz targets.
# A directory configured otherwise before (with GCC) is configured afresh.
VELLUMOR_SANITIZED_BUILD="$VELLUMOR_ROOT/build-asan"
configure_sanitized_build() {
  local dir="$VELLUMOR_SANITIZED_BUILD"
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^VELLUMOR_FUZZ:BOOL=ON$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$VELLUMOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELLUMOR_SANITIZE=ON -DVELLUMOR_FUZZ=ON >&2
  fi
}

# configure_command_build DIR LOG: the command's own build (Release, no window, no tests, the
# libraries Debian ships as archives linked in), shared by scripts/extract and the benchmarks. A
# build directory configured before the archives were linked is configured afresh, since the
# libraries it found are kept in its cache.
command_build_configured() {
  grep -qx 'VELLUMOR_STATIC_DEPENDENCIES:BOOL=ON' "$1/CMakeCache.txt" 2>/dev/null
}
configure_command_build() {
  local dir="$1" log="$2"
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$VELLUMOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELLUMOR_TESTS=OFF -DVELLUMOR_WINDOW=OFF \
    -DVELLUMOR_STATIC_DEPENDENCIES=ON >"$log" 2>&1 || fail_with_log "$log" "Configuring"
}

# build_command: the headless command alone, in build-extract/ (no window, no tests), with the
# compiler's output in build-extract/build.log; sets VELLUMOR_EXTRACT to the program. Leaves cmake
# out altogether while no source the command is built from is newer than the program.
build_command() {
  local dir="$VELLUMOR_ROOT/build-extract"
  local log="$dir/build.log"
  VELLUMOR_EXTRACT="$dir/src/cli/vellumor-extract"
  if [ -x "$VELLUMOR_EXTRACT" ] && [ -z "$(find "$VELLUMOR_ROOT/src" "$VELLUMOR_ROOT/cmake" \
      "$VELLUMOR_ROOT/CMakeLists.txt" "$VELLUMOR_ROOT/bench/CMakeLists.txt" \
      -path "$VELLUMOR_ROOT/src/gui" -prune -o -newer "$VELLUMOR_EXTRACT" -print -quit)" ]; then
    return 0
  fi
  mkdir -p "$dir"
  if ! command_build_configured "$dir"; then
    step "Configuring the build of vellumor-extract (output: ${log#"$VELLUMOR_ROOT"/})"
    configure_command_build "$dir" "$log"
  fi
  step "Building vellumor-extract (output: ${log#"$VELLUMOR_ROOT"/})"
  cmake --build "$dir" --target vellumor-extract -j "$(nproc)" >>"$log" 2>&1 || fail_with_log "$log" "Building"
  # The linker leaves the program as it was when nothing changed; it is up to date all the same.
  touch "$VELLUMOR_EXTRACT"
}
