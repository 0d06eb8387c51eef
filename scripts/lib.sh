# Shared by the scripts in this folder: package installs and the incremental build.
set -euo pipefail

VELLUMOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages listed in scripts/packages/*.txt that are not installed yet.
# Quiet and quick when everything is there already.
ensure_packages() {
  local wanted=() missing=() package
  while read -r package; do
    [ -n "$package" ] && wanted+=("$package")
  done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$VELLUMOR_ROOT"/scripts/packages/*.txt | sort -u)
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  fi
}

# build DIR [cmake options...]: configures once, then builds incrementally.
build() {
  local dir="$1"; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$VELLUMOR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >&2
  fi
  cmake --build "$dir" -j "$(nproc)" >&2
}
