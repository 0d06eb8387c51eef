#!/usr/bin/env bash
# The headless command as a user runs it, on documents: the package's (check_package.sh) and the
# one scripts/extract builds in build-extract/ (scripts/test), which link their libraries in
# different ways (the latter links the libraries Debian ships as archives in, OpenJPEG among
# them). Ends with "N passed, N failed".
# usage: tests/package/check_command.sh PROGRAM
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
extract="$1"
corpus="$root/../shared/corpus"

source "$root/tests/package/checks.sh"

# A folder of the repository's own small documents, one of each format the dlopen libraries
# read (libzip the Office Open XML packages, libgsf the .xls).
documents="$scratch/documents"
mkdir -p "$documents/slides"
cp "$root/tests/formats/fixtures/doc/layout.docx" "$root/fuzz/seeds/pdf_document/text_image_form.pdf" \
  "$root/tests/formats/fixtures/rc4_default_password.xls" "$documents/"
cp "$root/tests/formats/fixtures/ppt/libreoffice_three_slides.pptx" "$documents/slides/"
status=0
"$extract" "$documents" >"$scratch/summary.txt" 2>"$scratch/errors.txt" || status=$?
check "vellumor-extract on the repository's documents exits 0 (exit $status): $(cat "$scratch/errors.txt")" test "$status" -eq 0
out="$scratch/documents_extracted"
while IFS='|' read -r made text; do
  check "the run wrote $made holding '$text'" grep -qF -- "$text" "$out/$made"
done <<'EOF'
layout.txt|Quarterly Report
text_image_form.txt|Hello fuzz
rc4_default_password/secret.csv|"gamma, with comma",1e+20,x
slides/libreoffice_three_slides.txt|Quarterly review
EXTRACTION_REPORT.txt|layout.docx
EOF
check "the summary names the report" grep -qF "$out/EXTRACTION_REPORT.txt" "$scratch/summary.txt"

# --ocr loads the recommended Tesseract library.
mkdir -p "$scratch/scan"
cp "$root/tests/formats/fixtures/ocr/scanned_letter.pdf" "$scratch/scan/"
status=0
"$extract" --ocr "$scratch/scan" >/dev/null 2>"$scratch/ocr_errors.txt" || status=$?
check "vellumor-extract --ocr exits 0 (exit $status): $(cat "$scratch/ocr_errors.txt")" test "$status" -eq 0
check "OCR read the scanned letter" grep -qF "harbour committee" "$scratch/scan_extracted/scanned_letter.txt"

# Six pages that are JPEG 2000 pictures, alone in their folder so that the page workers (one a
# core) read them, each decoding its pages' pictures to see whether they look scanned. MuPDF
# keeps the context OpenJPEG allocates through in one global, and the command built with
# OpenJPEG linked in crashed when two workers decoded at once; in most runs, so three runs.
if [ "$(nproc)" -lt 2 ]; then
  echo "(one core: a single page worker reads the JPEG 2000 pages, so the crash they guard against cannot show)" >&2
fi
mkdir -p "$scratch/jpx"
cp "$root/tests/formats/fixtures/jpx/jpx_pages.pdf" "$scratch/jpx/"
for run in 1 2 3; do
  status=0
  "$extract" -o "$scratch/jpx_$run" "$scratch/jpx" >"$scratch/jpx_summary.txt" 2>"$scratch/jpx_errors.txt" || status=$?
  check "vellumor-extract on JPEG 2000 pages exits 0, run $run (exit $status): $(cat "$scratch/jpx_errors.txt")" \
    test "$status" -eq 0
done
check "the JPEG 2000 pages were decoded and look scanned: $(cat "$scratch/jpx_errors.txt")" \
  grep -qF "1 document has pages with no text layer that look scanned" "$scratch/jpx_errors.txt"

# A few documents of each format of the shared corpus, when it is there.
if [ -d "$corpus" ]; then
  sample="$scratch/corpus_sample"
  mkdir -p "$sample"
  for format in pdf docx xlsx pptx xls; do
    # The three smallest of the format's folder.
    mapfile -t by_size < <(find "$corpus/$format" -maxdepth 1 -type f -name "*.$format" -printf '%s %p\n' |
      sort -n | cut -d' ' -f2-)
    [ "${#by_size[@]}" -eq 0 ] || cp "${by_size[@]:0:3}" "$sample/"
  done
  status=0
  "$extract" "$sample" >/dev/null 2>"$scratch/corpus_errors.txt" || status=$?
  check "vellumor-extract on $(ls "$sample" | wc -l) corpus documents exits 0 (exit $status): $(cat "$scratch/corpus_errors.txt")" \
    test "$status" -eq 0
  check "the corpus run wrote its report" test -s "${sample}_extracted/EXTRACTION_REPORT.txt"
else
  echo "(no shared corpus at $corpus: its documents are left out)" >&2
fi

checks_summary "$(basename "$extract") ($extract)"
