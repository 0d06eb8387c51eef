#!/usr/bin/env bash
# The Debian package as a user receives it: made by scripts/package from an existing build,
# unpacked into a scratch root, its control fields, files, desktop entry and manual pages checked,
# and its programs run from that root, the command on documents (check_command.sh). Ends with
# "N passed, N failed".
# usage: tests/package/check_package.sh [BUILD_DIR]   (default: build/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$(cd "${1:-$root/build}" && pwd)"

source "$root/tests/package/checks.sh"

# gzip: the package's contents are the same, in a fifth of xz's time.
deb="$("$root/scripts/package" --build-dir "$build_dir" --output "$scratch" --gzip)"
if [ ! -f "$deb" ]; then
  echo "FAIL: scripts/package printed '$deb', which is no file" >&2
  exit 1
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
check "the package's file name" test "$(basename "$deb")" = "vellumor_${version}_$(dpkg --print-architecture).deb"
package_root="$scratch/root"
dpkg-deb -x "$deb" "$package_root"
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KB" >&2

# --- control fields: the linked libraries come from dpkg-shlibdeps (jbig2dec and OpenJPEG from
# MuPDF's archive), those opened with dlopen (libzip, libgsf) from the build's record of them;
# OCR's library is only recommended.
field() { dpkg-deb -f "$deb" "$1"; }
names() {  # names FIELD PATTERN: the field has a package (or an alternative) matching PATTERN
  field "$1" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -Eqx "$2"
}
check "Package is vellumor" test "$(field Package)" = vellumor
check "Version is the project's ($version)" test "$(field Version)" = "$version"
while read -r name pattern; do
  check "$name names $pattern: $(field "$name")" names "$name" "$pattern"
done <<'EOF'
Depends libc6
Depends libgtk-3-0
Depends libwebkit2gtk-4\.1-0
Depends libicu[0-9]+
Depends libcurl4
Depends libjbig2dec0
Depends libopenjp2-7
Depends libzip[0-9]+
Depends libgsf-1-[0-9]+
Recommends libtesseract[0-9]+
Recommends tesseract-ocr-eng
Suggests libreoffice-impress
EOF
check "Depends leaves Tesseract to Recommends" bash -c '! dpkg-deb -f "$1" Depends | grep -q tesseract' _ "$deb"
check "the dlopen libraries carry their shlibs versions: $(field Depends)" \
  bash -c 'dpkg-deb -f "$1" Depends | grep -Eq "libzip[0-9]+ \(>= [^)]+\)"' _ "$deb"
dpkg-deb -I "$deb" | sed -n '/^ Depends:/p' >&2

# --- files: the programs, stripped; the built page alone where the window looks for it.
while read -r path; do
  check "the package holds /$path" test -s "$package_root/$path"
done <<'EOF'
usr/bin/vellumor
usr/bin/vellumor-extract
usr/share/vellumor/gui/web/dist/index.html
usr/share/applications/vellumor.desktop
usr/share/icons/hicolor/scalable/apps/vellumor.svg
usr/share/man/man1/vellumor-extract.1.gz
usr/share/man/man1/vellumor.1.gz
EOF
check "nothing of the page but its build" test -z "$(find "$package_root/usr/share/vellumor" -type f ! -path '*/gui/web/dist/*')"
for program in vellumor vellumor-extract; do
  check "$program is stripped" bash -c '! readelf -S "$1" | grep -q "\.debug_info"' _ "$package_root/usr/bin/$program"
done

# --- the desktop entry and the icon.
desktop="$package_root/usr/share/applications/vellumor.desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
check "the entry hands folders to the program" grep -qx 'Exec=vellumor %F' "$desktop"
check "the entry opens folders" grep -qx 'MimeType=inode/directory;' "$desktop"
check "the icon is well-formed SVG" python3 -c '
import sys, xml.etree.ElementTree as tree
assert tree.parse(sys.argv[1]).getroot().tag == "{http://www.w3.org/2000/svg}svg"' \
  "$package_root/usr/share/icons/hicolor/scalable/apps/vellumor.svg"

# --- the manual pages render without a warning, and the command's page lists every option of --help.
extract="$package_root/usr/bin/vellumor-extract"
for page in vellumor-extract vellumor; do
  warnings="$(zcat "$package_root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)" || warnings+=" (groff failed)"
  check "$page.1 renders without warnings: $warnings" test -z "$warnings"
done
rendered="$(zcat "$package_root/usr/share/man/man1/vellumor-extract.1.gz" | groff -man -Tascii -P-cbou 2>/dev/null)"
for option in $("$extract" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
  check "vellumor-extract.1 describes $option" grep -qe "$option" <<<"$rendered"
done

# --- the programs, run from the unpacked root.
check "vellumor-extract --version" test "$("$extract" --version)" = "vellumor-extract $version"
window="$package_root/usr/bin/vellumor"
check "vellumor --version" test "$("$window" --version)" = "vellumor $version"
# Without a display the window fails to start, but only after it has chosen its page, which must
# be the package's own.
mkdir -p "$scratch/home"
started="$(env HOME="$scratch/home" DISPLAY=:65000 GDK_BACKEND=x11 WAYLAND_DISPLAY= GSETTINGS_BACKEND=memory \
  "$window" 2>&1 || true)"
check "the window loads the package's page: $started" \
  grep -qF "Running in PRODUCTION mode - using $package_root/usr/share/vellumor/gui/web/dist/index.html" <<<"$started"

# The command on documents, as tests/package/check_command.sh runs every users' build of it.
check "the package's vellumor-extract reads the documents of tests/package/check_command.sh" \
  "$root/tests/package/check_command.sh" "$extract"

checks_summary
